#include "bench/ui_stall_watch.h"

#include <algorithm>
#include <cstdio>

UiStallWatch::UiStallWatch(qint64 reportOverMs) : reportOverMs_(reportOverMs) {
    ticker_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker_, &QTimer::timeout, [this] {
        const qint64 late = sinceTick_.restart() - kTickMs;
        longestMs_ = std::max(longestMs_, late);
        if (late > reportOverMs_) {
            ++stalls_;
            std::printf("stall: the UI thread was %lld ms late\n", static_cast<long long>(late));
        }
    });
    sinceTick_.start();
    ticker_.start(kTickMs);
}
