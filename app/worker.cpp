#include "app/worker.h"

#include <cstdio>

#include "modbus/search_step.h"
#include "serial/cn_comm.h"
#include "win/ui_call.h"
#include "win/window_message.h"

namespace orvell {

namespace {
constexpr auto kRelaxed = std::memory_order_relaxed;
}

Worker::Worker(OperatingState& state, CnComm& comm, UiCaller& ui, WorkerView& view,
               const Timing& timing)
    : state_(state), comm_(comm), ui_(ui), view_(view), timing_(timing) {}

Worker::~Worker() {
    requestStop();
    join();
}

void Worker::start() {
    state_.workerRun.store(1, kRelaxed);
    finished_.store(false);
    thread_ = std::thread([this] { run(); });
}

void Worker::requestStop() {
    {
        std::lock_guard guard(wakeLock_);
        state_.workerRun.store(0, kRelaxed);
    }
    wake_.notify_all();
}

void Worker::join() {
    if (thread_.joinable()) {
        thread_.join();
    }
}

template <typename Fn>
void Worker::onUi(Fn&& fn) {
    ui_.call(std::forward<Fn>(fn));
}

void Worker::pause(std::chrono::milliseconds duration) {
    std::unique_lock guard(wakeLock_);
    wake_.wait_for(guard, duration, [this] { return state_.workerRun.load(kRelaxed) == 0; });
}

void Worker::run() {
    state_.receive.clear();
    while (state_.workerRun.load(kRelaxed) != 0) {
        switch (state_.searchState.load(kRelaxed)) {
            case kSearchRunning:
                serveSearch();
                break;
            case kSearchPaused:
                pause(timing_.pausedSearchWait);
                break;
            default:
                idlePass();
                break;
        }
        if (state_.searchState.load(kRelaxed) != kSearchRunning) {
            if (auto reply = state_.receive.takeReply()) {
                dispatch(*reply);
            }
        }
        pause(timing_.workerPass);
    }
    finished_.store(true);
}

void Worker::idlePass() {
    if (shownProgress_ != 0) {
        shownProgress_ = 0;
        onUi([this] { view_.setSearchProgress(0); });
    }
}

// One step: wait, judge what answered the probe, send the next. A search
// begun anew while a step of the last one is under way (an abort and a new
// search within one step) starts over from the first address, whose probe
// the page has sent: the old step sends nothing more.
void Worker::serveSearch() {
    const std::uint32_t search = state_.searchesBegun.load(kRelaxed);
    if (search != search_) {
        search_ = search;
        probe_ = kFirstProbeAddress;
    }
    const auto begunSince = [this, search] {
        return state_.searchesBegun.load(kRelaxed) != search;
    };
    pause(timing_.searchStep);
    if (begunSince()) {
        return;
    }
    const auto reply = state_.receive.takeReply();
    const SearchStep step = reply
                                ? orvell::searchStep(probe_, std::span<const std::uint8_t>(*reply))
                                : orvell::searchStep(probe_, std::nullopt);
    if (step.found) {
        const std::uint8_t position = state_.foundCount.load(kRelaxed);
        // Recorded before it is shown: an operator who sees the entry and
        // aborts at once is told a count that includes it.
        state_.found[position].store(*step.found, kRelaxed);
        state_.foundCount.store(static_cast<std::uint8_t>(position + 1), kRelaxed);
        onUi([this, position, address = *step.found] { view_.addFoundAddress(position, address); });
    }
    probe_ = step.nextProbe;
    shownProgress_ = step.progress;
    onUi([this, progress = step.progress] { view_.setSearchProgress(progress); });
    if (step.ends) {
        endSearch();
    } else if (step.send && !begunSince()) {
        comm_.Write(step.send->data(), step.send->size());
    }
}

void Worker::endSearch() {
    state_.searchState.store(kSearchIdle, kRelaxed);
    onUi([this] { view_.setSearchButtonText("搜索"); });
    view_.postRefresh(kRefreshCommPage);
    state_.searchRunning.store(0, kRelaxed);
    shownProgress_ = 100;
    onUi([this] { view_.setSearchProgress(100); });
    char text[64];
    std::snprintf(text, sizeof text, "搜索到%d个仪表，请查看下拉菜单。",
                  static_cast<int>(state_.foundCount.load(kRelaxed)));
    onUi([this, message = std::string(text)] { view_.showWorkerBox(message); });
}

void Worker::dispatch(const std::vector<std::uint8_t>& reply) {
    const std::uint8_t index = state_.busPollIndex.load(kRelaxed);
    const DispatchSnapshot snapshot{
        state_.pending.load(kRelaxed), state_.targetAddress.load(kRelaxed),
        state_.foundCount.load(kRelaxed), index, state_.found[index].load(kRelaxed)};
    const DispatchResult result = dispatchReply(reply, snapshot);
    if (result.commParams || result.busCell || result.primaryValueText) {
        onUi([this, &result] { view_.applyDispatch(result); });
    }
    if (result.refreshMessage) {
        view_.postRefresh(*result.refreshMessage);
    }
    if (result.busPollIndex) {
        state_.busPollIndex.store(*result.busPollIndex, kRelaxed);
    }
    if (result.messageBox) {
        onUi([this, &result] { view_.showWorkerBox(*result.messageBox); });
    }
}

}  // namespace orvell
