#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "app/timing.h"
#include "modbus/dispatch.h"
#include "state/operating_state.h"

class CnComm;
class UiCaller;

namespace orvell {

// What the worker changes on screen. Every member except postRefresh runs on
// the UI thread: the worker calls them through the UiCaller and waits.
class WorkerView {
  public:
    virtual void applyDispatch(const DispatchResult& result) = 0;  // controls, not the box
    virtual void addFoundAddress(int position, std::uint8_t address) = 0;
    virtual void setSearchProgress(int percent) = 0;
    virtual void setSearchButtonText(const std::string& text) = 0;
    virtual void showWorkerBox(const std::string& text) = 0;  // modal, caption "Rivedezizo"
    // Any thread: posts a page's refresh message (1025, 1026 or 1029).
    virtual void postRefresh(int message) = 0;

  protected:
    ~WorkerView() = default;
};

// The worker thread: it serves the bus address search, and takes the reply
// the receive hand-off has marked complete and shows its result. Between
// these it sleeps until the operating state's work signal rings.
class Worker {
  public:
    Worker(OperatingState& state, CnComm& comm, UiCaller& ui, WorkerView& view,
           const Timing& timing);
    ~Worker();  // joins a thread still running
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    // Sets the run flag and starts the thread. When no thread can be made,
    // says so on standard error and returns false; the window goes on
    // without replies and searches.
    bool start();
    // Clears the run flag and cuts short the worker's waits; returns at once.
    void requestStop();
    bool finished() const { return finished_.load(); }
    // Waits for the thread to end; call once finished() or when it can no
    // longer wait for the UI thread.
    void join();

  private:
    void run();
    void serveSearch();
    void dispatch(const std::vector<std::uint8_t>& reply);
    // Tells the poll timers' records which of their polls a shown value answered.
    void recordAnswer(const DispatchResult& result, const DispatchSnapshot& snapshot);
    void idlePass();
    void endSearch(std::uint32_t search);
    // Sleeps for `duration`, or less when a stop is requested.
    void pause(std::chrono::milliseconds duration);
    // Runs `fn` on the UI thread and waits for it.
    template <typename Fn>
    void onUi(Fn&& fn);

    OperatingState& state_;
    CnComm& comm_;
    UiCaller& ui_;
    WorkerView& view_;
    const Timing timing_;

    std::uint16_t probe_ = 1;   // the address whose answer the next search step expects
    std::uint32_t search_ = 0;  // the search probe_ belongs to (OperatingState::searchesBegun)
    int shownProgress_ = -1;    // the progress bar value last set, to spare idle updates

    std::atomic<bool> finished_{false};
    std::thread thread_;
};

}  // namespace orvell
