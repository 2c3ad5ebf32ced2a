#pragma once

#include <string>
#include <vector>

// How often each thread of this process was switched out, from the kernel's own
// counters: a thread that sleeps until a timer or a byte wakes it counts one
// voluntary switch per wake-up, a thread taken off the processor one involuntary.
struct ThreadSwitches {
    int tid = 0;
    std::string name;   // /proc/self/task/<tid>/comm
    long switches = 0;  // voluntary + nonvoluntary
};

// Every thread of this process now.
std::vector<ThreadSwitches> threadSwitches();

// The switches each thread in `after` made since `before`; a thread that started
// in between counts from 0.
std::vector<ThreadSwitches> switchesSince(const std::vector<ThreadSwitches>& before,
                                          std::vector<ThreadSwitches> after);
