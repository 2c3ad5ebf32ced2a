/*
 * Holds the shown span as its end and width, from which the start follows. recorded() notes the
 * newest time even while the view stands still, so that follow() can jump straight to it.
 */
#include "trend/trend_view.h"

#include <algorithm>
#include <cmath>

namespace orvell {

void TrendView::recorded(std::int64_t oldestMs, std::int64_t newestMs) {
    newestMs_ = newestMs;
    if (!following_) {
        return;
    }
    if (!zoomed_) {
        // A recording of 3 s is shown 10 s wide, one of two hours 10 minutes wide.
        widthMs_ = std::clamp(newestMs - oldestMs, kNarrowestMs, kInitialWidthMs);
    }
    toMs_ = newestMs;
}

void TrendView::zoom(double factor, std::int64_t anchorMs) {
    const double wanted = std::clamp(static_cast<double>(widthMs_) * factor,
                                     static_cast<double>(kNarrowestMs),
                                     static_cast<double>(kWidestMs));
    const auto width = static_cast<std::int64_t>(std::llround(wanted));
    // The anchor keeps its share of the span on either side.
    const double share =
        static_cast<double>(anchorMs - fromMs()) / static_cast<double>(widthMs_);
    // Halving a span of 0 to 100,000 about 25,000 keeps the share at 0.25: the new width is 50,000
    // and the span runs from 12,500 to 62,500.
    const auto from =
        anchorMs - static_cast<std::int64_t>(std::llround(share * static_cast<double>(width)));
    widthMs_ = width;
    toMs_ = from + width;
    following_ = false;
    zoomed_ = true;
}

void TrendView::pan(std::int64_t deltaMs) {
    toMs_ += deltaMs;
    following_ = false;
}

void TrendView::follow() {
    following_ = true;
    toMs_ = newestMs_;
}

}  // namespace orvell
