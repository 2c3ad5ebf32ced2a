#include "app/quit_signals.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>

namespace {

constexpr std::array kQuitSignals{SIGTERM, SIGINT};

// The two ends of the pipe, opened before the handler is first installed and
// never closed: a handler may write at any moment. Atomic, so the handler
// reads them safely on whichever thread the signal lands.
std::atomic<int> quitPipeReadEnd{-1};
std::atomic<int> quitPipeWriteEnd{-1};

// UI thread only.
bool openQuitPipe() {
    if (quitPipeWriteEnd.load() >= 0) {
        return true;
    }
    int ends[2] = {-1, -1};
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        return false;
    }
    quitPipeReadEnd.store(ends[0]);
    quitPipeWriteEnd.store(ends[1]);
    return true;
}

// Only async-signal-safe calls here. A full pipe already holds a quit.
void writeToQuitPipe(int signalNumber) {
    const int savedErrno = errno;
    const auto byte = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] const ssize_t written =
        ::write(quitPipeWriteEnd.load(std::memory_order_relaxed), &byte, 1);
    errno = savedErrno;
}

// The actions the signals had before they were caught; UI thread only.
std::array<struct sigaction, kQuitSignals.size()> formerActions{};
bool caught = false;

void releaseQuitSignals() {
    if (!caught) {
        return;
    }
    for (std::size_t i = 0; i < kQuitSignals.size(); ++i) {
        ::sigaction(kQuitSignals[i], &formerActions[i], nullptr);
    }
    caught = false;
}

}  // namespace

void catchQuitSignals() {
    if (caught || !openQuitPipe()) {
        return;  // without a pipe the signals keep their action and end the program abruptly
    }
    struct sigaction action {};
    action.sa_handler = writeToQuitPipe;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < kQuitSignals.size(); ++i) {
        ::sigaction(kQuitSignals[i], nullptr, &formerActions[i]);
        if (formerActions[i].sa_handler != SIG_IGN) {
            ::sigaction(kQuitSignals[i], &action, nullptr);
        }
    }
    caught = true;
}

QuitSignalWatcher::QuitSignalWatcher(std::function<void()> quit) : quit_(std::move(quit)) {
    catchQuitSignals();
    if (const int readEnd = quitPipeReadEnd.load(); readEnd >= 0) {
        notifier_ = std::make_unique<QSocketNotifier>(readEnd, QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { onSignal(); });
    }
}

QuitSignalWatcher::~QuitSignalWatcher() {
    releaseQuitSignals();
}

void QuitSignalWatcher::onSignal() {
    std::array<unsigned char, 16> pending{};
    while (::read(quitPipeReadEnd.load(), pending.data(), pending.size()) > 0) {
    }
    releaseQuitSignals();
    quit_();
}
