#pragma once

#include <cstdint>

namespace orvell {

// The span of time a trend plot shows, and whether it follows the newest
// reading. Following, it ends at the newest reading; a zoom or a pan stops
// that, and follow() takes it up again. Until the operator first zooms, its
// width is that of the readings recorded, at least kNarrowestMs and at most
// kInitialWidthMs: a short recording fills the plot instead of sitting at its
// right edge. Once zoomed, it keeps the width the operator chose.
class TrendView {
  public:
    static constexpr std::int64_t kInitialWidthMs = 10 * 60 * 1000;
    static constexpr std::int64_t kNarrowestMs = 10 * 1000;
    static constexpr std::int64_t kWidestMs = 24 * 3600 * 1000;

    std::int64_t fromMs() const { return toMs_ - widthMs_; }
    std::int64_t toMs() const { return toMs_; }
    std::int64_t widthMs() const { return widthMs_; }
    bool following() const { return following_; }

    // The readings recorded span from `oldestMs` to `newestMs`; a following
    // view ends at `newestMs`.
    void recorded(std::int64_t oldestMs, std::int64_t newestMs);
    // Narrows (factor below 1) or widens the span about `anchorMs`, which stays
    // where it is on screen; the width stays within kNarrowestMs and kWidestMs.
    void zoom(double factor, std::int64_t anchorMs);
    // Moves the span later by `deltaMs` (earlier when negative).
    void pan(std::int64_t deltaMs);
    // Follows the newest reading again, at the current width.
    void follow();

  private:
    std::int64_t widthMs_ = kInitialWidthMs;
    std::int64_t toMs_ = 0;
    std::int64_t newestMs_ = 0;
    bool following_ = true;
    bool zoomed_ = false;  // the operator has chosen the width
};

}  // namespace orvell
