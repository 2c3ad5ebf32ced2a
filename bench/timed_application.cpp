/*
 * Times event delivery by overriding QApplication's notify: only the outermost event on the
 * application's own thread is measured, and depth_ tells that one is in progress.
 */
#include "bench/timed_application.h"

#include <cstdio>

#include <QEvent>
#include <QThread>

TimedApplication::TimedApplication(int& argc, char** argv, qint64 reportOverMs)
    : QApplication(argc, argv), reportOverMs_(reportOverMs) {}

bool TimedApplication::notify(QObject* receiver, QEvent* event) {
    if (depth_ > 0 || thread() != QThread::currentThread()) {
        ++depth_;
        const bool handled = QApplication::notify(receiver, event);
        --depth_;
        return handled;
    }
    // Read before delivery, since handling the event may destroy the receiver, which the report
    // below must then not touch.
    const int type = event->type();
    const char* const receiverClass = receiver->metaObject()->className();
    QElapsedTimer timer;
    timer.start();
    ++depth_;
    const bool handled = QApplication::notify(receiver, event);
    --depth_;
    if (const qint64 took = timer.elapsed(); took > reportOverMs_) {
        ++slowEvents_;
        std::printf("slow event: type %d to a %s took %lld ms\n", type, receiverClass,
                    static_cast<long long>(took));
    }
    return handled;
}
