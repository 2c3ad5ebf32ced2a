/*
 * Takes a snapshot of each thread's context-switch counts by walking /proc/self/task, and turns
 * two snapshots into a difference by pairing their entries on tid.
 */
#include "bench/thread_switches.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <utility>

namespace {

long switchesOf(const std::filesystem::path& task) {
    std::ifstream status(task / "status");
    std::string key;
    long total = 0;
    // A status file that cannot be opened or read fails the first extraction, so that thread
    // counts 0.
    while (status >> key) {
        if (key == "voluntary_ctxt_switches:" || key == "nonvoluntary_ctxt_switches:") {
            long count = 0;
            status >> count;
            total += count;
        }
        // Drops the rest of the line, so that the next extraction starts at a key and not in the
        // middle of a value.
        status.ignore(1 << 12, '\n');
    }
    return total;
}

}  // namespace

std::vector<ThreadSwitches> threadSwitches() {
    std::vector<ThreadSwitches> threads;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        ThreadSwitches thread;
        thread.tid = std::stoi(task.path().filename().string());
        std::ifstream comm(task.path() / "comm");
        std::getline(comm, thread.name);
        thread.switches = switchesOf(task.path());
        threads.push_back(std::move(thread));
    }
    return threads;
}

std::vector<ThreadSwitches> switchesSince(const std::vector<ThreadSwitches>& before,
                                          std::vector<ThreadSwitches> after) {
    for (ThreadSwitches& thread : after) {
        const auto earlier = std::find_if(before.begin(), before.end(),
                                          [&](const auto& b) { return b.tid == thread.tid; });
        if (earlier != before.end()) {
            // A thread at 120 before and 150 after is left with 30.
            thread.switches -= earlier->switches;
        }
    }
    return after;
}
