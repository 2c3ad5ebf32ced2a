#include "app/worker.h"

#include <cstdio>
#include <optional>
#include <system_error>

#include "modbus/page_refresh.h"
#include "modbus/search_step.h"
#include "serial/cn_comm.h"
#include "win/ui_call.h"

namespace orvell {

Worker::Worker(OperatingState& state, CnComm& comm, UiCaller& ui, WorkerView& view,
               const Timing& timing)
    : state_(state), comm_(comm), ui_(ui), view_(view), timing_(timing) {}

Worker::~Worker() {
    requestStop();
    join();
}

bool Worker::start() {
    // The receive positions get their first values here rather than on the
    // new thread: a thread that starts late would empty bytes handed over
    // meanwhile.
    state_.receive.reset();
    state_.workerRun.store(1, kRelaxed);
    finished_.store(false);
    try {
        thread_ = std::thread([this] { run(); });
    } catch (const std::system_error& error) {
        state_.workerRun.store(0, kRelaxed);
        finished_.store(true);
        std::fprintf(stderr,
                     "OrvellModbusConfig: the worker thread cannot be started (%s); replies are "
                     "not shown and the bus search does not run.\n",
                     error.what());
        return false;
    }
    return true;
}

void Worker::requestStop() {
    state_.workerRun.store(0, kRelaxed);
    state_.work.ring();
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
    state_.work.sleepUntil(std::chrono::steady_clock::now() + duration,
                           [this] { return state_.workerRun.load(kRelaxed) == 0; });
}

// The worker sleeps until it is rung: a reply to take, a search to serve or a
// stop. Only a running search keeps it on a clock: each step waits for its
// probe's answer, and a short rest follows every step.
void Worker::run() {
    while (state_.workerRun.load(kRelaxed) != 0) {
        const std::uint64_t seen = state_.work.rings();
        switch (state_.searchState.load(kRelaxed)) {
            case kSearchRunning:
                serveSearch();
                // A search that ended in this step (its closing box now closed)
                // or was paused meanwhile is served at once by the next pass.
                if (state_.searchState.load(kRelaxed) == kSearchRunning) {
                    pause(timing_.searchRest);
                }
                continue;
            case kSearchIdle:
                idlePass();
                break;
            default:
                break;
        }
        if (state_.searchState.load(kRelaxed) == kSearchRunning) {
            continue;  // begun during this pass
        }
        if (auto reply = state_.receive.takeReply()) {
            dispatch(*reply);
            continue;  // another may have been marked ready meanwhile
        }
        state_.work.waitForRingAfter(seen);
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
        // Recorded and shown in one call into the UI thread, where no search
        // can be aborted or begun meanwhile: an operator who sees the entry and
        // aborts at once is told a count that includes it, and a new search
        // never shows an entry of the old one.
        onUi([this, &begunSince, address = *step.found] {
            if (!begunSince()) {
                view_.addFoundAddress(state_.addFound(address), address);
            }
        });
    }
    probe_ = step.nextProbe;
    shownProgress_ = step.progress;
    onUi([this, progress = step.progress] { view_.setSearchProgress(progress); });
    if (step.ends) {
        endSearch(search);
    } else if (step.send && !begunSince()) {
        comm_.Write(step.send->data(), step.send->size());
    }
}

// The search is ended in one call into the UI thread, so that a search the
// operator begins right after it is a whole new search: its busy guard, its
// button text and its own closing box are not undone by the old one. A search
// aborted or begun anew in the meantime has been ended by the page.
void Worker::endSearch(std::uint32_t search) {
    std::optional<int> count;
    onUi([this, search, &count] {
        if (state_.searchesBegun.load(kRelaxed) != search ||
            state_.searchState.load(kRelaxed) == kSearchIdle) {
            return;
        }
        state_.searchState.store(kSearchIdle, kRelaxed);
        view_.setSearchButtonText("搜索");
        view_.postRefresh(kRefreshCommPage);
        state_.searchRunning.store(0, kRelaxed);
        view_.setSearchProgress(100);
        count = state_.foundSoFar();
    });
    shownProgress_ = 100;
    if (count) {
        onUi([this, message = searchResultText(*count)] { view_.showWorkerBox(message); });
    }
}

void Worker::dispatch(const std::vector<std::uint8_t>& reply) {
    const std::uint8_t index = state_.busPollIndex.load(kRelaxed);
    const DispatchSnapshot snapshot{state_.pending.load(kRelaxed),
                                    state_.targetAddress.load(kRelaxed),
                                    state_.foundSoFar(),
                                    index,
                                    state_.found[index].load(kRelaxed),
                                    state_.monitoredAddress(),
                                    state_.addressChangedFrom.load(kRelaxed)};
    const DispatchResult result = dispatchReply(reply, snapshot);
    if (result.commParams || result.busCell || result.primaryValueText ||
        result.temperatureAnswered) {
        onUi([this, &result, &snapshot] {
            view_.applyDispatch(result);
            recordAnswer(result, snapshot);
        });
    }
    if (result.refreshMessage) {
        view_.postRefresh(*result.refreshMessage);
    }
    if (result.messageBox) {
        onUi([this, &result] { view_.showWorkerBox(*result.messageBox); });
    }
}

// On the UI thread, so that a poll timer's tick comes before or after, never
// in between.
void Worker::recordAnswer(const DispatchResult& result, const DispatchSnapshot& snapshot) {
    if (result.busPollIndex) {
        // Only from the index this reply was judged at: a tick that moved on
        // meanwhile, or a page selection that set the index back to the first
        // instrument, stays in force.
        std::uint8_t expected = snapshot.busPollIndex;
        state_.busPollIndex.compare_exchange_strong(expected, *result.busPollIndex, kRelaxed);
        state_.acquisition.answered({snapshot.busPollIndex, snapshot.polledAddress});
    }
    if (result.primaryValueText) {
        state_.monitor.answered(snapshot.monitoredAddress);
    }
    if (result.temperatureAnswered) {
        state_.monitor.temperatureAnswered();
    }
}

}  // namespace orvell
