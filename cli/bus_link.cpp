#include "cli/bus_link.h"

#include <array>
#include <thread>

#include "cli/line_timing.h"
#include "serial/cn_comm.h"

namespace orvell::cli {

namespace {

// The frame test looks at up to 255 unread bytes of a 256-byte ring.
constexpr std::size_t kRingSize = 256;
constexpr std::size_t kMostHeld = kRingSize - 1;

FrameJudgement judge(const Frame& held, const FilterInputs& filter) {
    std::array<std::uint8_t, kRingSize> ring{};
    std::copy(held.begin(), held.end(), ring.begin());
    return testFrame(RingView{ring, 0, held.size()}, filter);
}

void dropAll(CnComm& comm) {
    std::array<std::uint8_t, 256> sink{};
    while (comm.Read(sink.data(), sink.size()) > 0) {
    }
}

}  // namespace

BusLink::BusLink(CnComm& comm, const LineChoice& line) : comm_(comm), line_(line) {
    comm_.SetNotifyWindow(this);
}

// The watcher may have taken this link as its notification window just before
// it is cleared: closing the port joins the watcher, so that no call reaches
// the link once it is gone.
BusLink::~BusLink() {
    comm_.SetNotifyWindow(nullptr);
    comm_.Close();
}

void BusLink::setLine(const LineChoice& line) {
    line_ = line;
}

void BusLink::postMessage(const WindowMessage& /*message*/) {
    {
        std::lock_guard guard(lock_);
        arrived_ = true;
    }
    arrival_.notify_one();
}

bool BusLink::waitForBytes(Clock::time_point deadline) {
    std::unique_lock guard(lock_);
    const bool arrived = arrival_.wait_until(guard, deadline, [this] { return arrived_; });
    arrived_ = false;
    return arrived;
}

Exchange BusLink::ask(const Frame& request, const FilterInputs& filter,
                      std::chrono::microseconds wait) {
    std::this_thread::sleep_until(quietFrom_);
    dropAll(comm_);
    comm_.Write(request.data(), request.size());
    ++traffic_.requests;
    traffic_.requestBytes += request.size();
    const Clock::time_point deadline = Clock::now() + wireTime(line_, request.size()) + wait;

    Frame held;
    bool garbled = false;
    for (;;) {
        std::array<std::uint8_t, kMostHeld> chunk{};
        const std::size_t count = comm_.Read(chunk.data(), kMostHeld - held.size());
        held.insert(held.end(), chunk.begin(), chunk.begin() + count);
        for (;;) {
            const FrameJudgement judgement = judge(held, filter);
            if (judgement.verdict == FrameVerdict::Complete) {
                traffic_.replyBytes += held.size();
                quietFrom_ = Clock::now() + frameSilence(line_);
                return {Exchange::Outcome::Reply, held};
            }
            if (judgement.verdict == FrameVerdict::NeedMore) {
                break;
            }
            garbled = true;
            held.erase(held.begin(), held.begin() + static_cast<std::ptrdiff_t>(
                                                        std::min(judgement.length, held.size())));
        }
        if (held.size() == kMostHeld) {
            // Whatever follows, no frame of 255 bytes and more can pass.
            garbled = true;
            held.clear();
        }
        if (Clock::now() >= deadline) {
            break;
        }
        waitForBytes(deadline);
    }
    ++traffic_.timeouts;
    if (!garbled && held.empty()) {
        // The line has been silent for longer than the time-out already.
        return {Exchange::Outcome::Silent, {}};
    }
    quietFrom_ = Clock::now() + frameSilence(line_);
    traffic_.replyBytes += held.size();
    return {Exchange::Outcome::Garbled, held};
}

}  // namespace orvell::cli
