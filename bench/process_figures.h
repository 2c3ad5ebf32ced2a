#pragma once

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>

// What the plotting and trend benchmarks read of their own process.

// The realtime clock in ns, which a launcher passes in ORVELL_LAUNCH_NS just
// before it starts the program.
inline std::int64_t realtimeNs() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// When the launcher started the program (ORVELL_LAUNCH_NS), or now without one.
inline std::int64_t launchedNs() {
    const char* launch = std::getenv("ORVELL_LAUNCH_NS");
    return launch != nullptr ? std::atoll(launch) : realtimeNs();
}

// The processor time this thread has taken, in ms: on a machine other work keeps
// busy, a figure that the waits for a processor do not swell.
inline double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// VmRSS of this process.
inline long residentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::atol(line.c_str() + 6);
        }
    }
    return -1;
}
