// What orvell-cli listen takes end to end: rounds of a shared bus's traffic
// (bench/shared_bus_round.h) written at full speed into a pseudo-terminal, the
// command listening on its other end through the serial class, decoding, and
// writing one line (text or JSON) per event. The time from the first byte
// written to the last event written gives the frames it decodes a second,
// beside what the line carries of that traffic at 115200 baud.
//   listen_bench [ROUNDS]   (default 20000 rounds, 340000 frames)
#include <fcntl.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

#include "bench/shared_bus_round.h"
#include "cli/platform/console.h"
#include "cli/run.h"

namespace {

using Clock = std::chrono::steady_clock;

// Counts the lines written and keeps none of them; the writer of the stream
// reads the count from its own thread.
class LineCounter final : public std::streambuf {
  public:
    std::size_t lines() const { return lines_.load(); }

  protected:
    int_type overflow(int_type c) override {
        if (c == '\n') {
            ++lines_;
        }
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* text, std::streamsize count) override {
        lines_ += static_cast<std::size_t>(std::count(text, text + count, '\n'));
        return count;
    }

  private:
    std::atomic<std::size_t> lines_{0};
};

// The CPU time the calling thread has taken.
double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

struct Figures {
    bool complete = false;
    std::size_t events = 0;
    double seconds = 0;
    double cpu = 0;
};

// The serial class holds 64 KiB of what arrived and drops the oldest beyond
// that, as a listener on a real line never nears: the stream is written in
// blocks, each once the listener has written the events of all but the last.
constexpr std::size_t kRoundsABlock = 64;
// Each frame an event, and the round's unanswered poll a time-out, which the
// next round's first request ends (the last round's is still awaited).
constexpr std::size_t kEventsARound = orvell::bench::kSharedBusRoundFrames + 1;

// One run: the listener on the slave side, the rounds written into the master.
Figures listenTo(const orvell::bench::Bytes& round, std::size_t rounds, bool json) {
    const std::size_t expectedEvents = rounds * kEventsARound - 1;
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        std::perror("listen_bench: pseudo-terminal");
        std::exit(1);
    }
    const std::string slave = ptsname(master);
    LineCounter counter;
    std::ostream out(&counter);
    std::ostringstream err;
    std::atomic<bool> listening{false};
    // Ten seconds after the last byte is written, a run that lost bytes gives up.
    std::atomic<Clock::time_point> giveUp{Clock::time_point::max()};
    Clock::time_point lastEvent{};
    bool complete = false;
    // Asked by the listener's own thread, between its reads: the count is its own.
    orvell::cli::Console console{out, err, false, [&] {
                                     listening = true;
                                     if (counter.lines() >= expectedEvents) {
                                         lastEvent = Clock::now();
                                         complete = true;
                                         return true;
                                     }
                                     return Clock::now() > giveUp.load();
                                 }};
    std::vector<std::string> args{"listen", slave};
    if (json) {
        args.emplace_back("--json");
    }
    // The listener's own thread: reading, decoding and writing its lines. The serial
    // class's watcher, which takes the bytes off the terminal, is not in it.
    double listenerCpu = 0;
    std::thread listener([&] {
        const double before = threadCpuSeconds();
        orvell::cli::run(args, console);
        listenerCpu = threadCpuSeconds() - before;
    });
    while (!listening) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const Clock::time_point start = Clock::now();
    orvell::bench::Bytes block;
    for (std::size_t i = 0; i < kRoundsABlock; ++i) {
        block.insert(block.end(), round.begin(), round.end());
    }
    for (std::size_t sent = 0; sent < rounds; sent += kRoundsABlock) {
        while (sent > kRoundsABlock &&
               counter.lines() + 1 < (sent - kRoundsABlock) * kEventsARound) {
            std::this_thread::yield();
        }
        const std::size_t bytes = std::min(kRoundsABlock, rounds - sent) * round.size();
        for (std::size_t at = 0; at < bytes;) {
            const ssize_t written = write(master, block.data() + at, bytes - at);
            if (written <= 0) {
                std::perror("listen_bench: write");
                std::exit(1);
            }
            at += static_cast<std::size_t>(written);
        }
    }
    giveUp = Clock::now() + std::chrono::seconds(10);
    listener.join();
    close(master);
    return {complete, counter.lines(), std::chrono::duration<double>(lastEvent - start).count(),
            listenerCpu};
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t rounds = argc > 1 ? std::stoul(argv[1]) : 20000;
    const std::filesystem::path locks =
        std::filesystem::temp_directory_path() / ("listen-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(locks);
    setenv("ORVELL_LOCK_FOLDER", locks.c_str(), 1);

    const orvell::bench::Bytes round = orvell::bench::sharedBusRound();
    const std::size_t frames = rounds * orvell::bench::kSharedBusRoundFrames;
    // At 115200 baud 8N1 a character takes 10 bits; frames 3.5 characters apart.
    const double roundOnTheLine =
        (static_cast<double>(round.size()) + 3.5 * orvell::bench::kSharedBusRoundFrames) * 10.0 /
        115200.0;
    std::printf(
        "%zu rounds, %zu frames, %zu bytes; the line at 115200 baud carries %.0f frames "
        "a second of this traffic\n",
        rounds, frames, rounds * round.size(),
        static_cast<double>(orvell::bench::kSharedBusRoundFrames) / roundOnTheLine);
    for (const bool json : {false, true}) {
        const Figures f = listenTo(round, rounds, json);
        if (!f.complete) {
            std::printf("%-5s  incomplete: %zu of %zu events written\n", json ? "json" : "text",
                        f.events, rounds * kEventsARound - 1);
            continue;
        }
        std::printf(
            "%-5s  %.3f s, %.0f frames a second (%.0f times the line), CPU %.3f s "
            "(%.2f us a frame) in the listener's thread\n",
            json ? "json" : "text", f.seconds, static_cast<double>(frames) / f.seconds,
            static_cast<double>(frames) / f.seconds /
                (static_cast<double>(orvell::bench::kSharedBusRoundFrames) / roundOnTheLine),
            f.cpu, f.cpu * 1e6 / static_cast<double>(frames));
    }
    std::filesystem::remove_all(locks);
    return 0;
}
