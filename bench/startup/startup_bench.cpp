// Start-up time and resident memory of the program beside its floors, run by
// run in alternation (scripts/bench-startup.sh, docs/performance.md):
//   - the window: exec to the first MapNotify of a top-level window on the X
//     display named by DISPLAY, and VmRSS 5 s after the exec, for the program
//     and for an empty dialog of the same size;
//   - the command line: exec to exit and the peak resident memory, for
//     `orvell-cli --version`, `orvell-cli ports` and a program that opens nothing.
// Usage: orvell_startup_bench RUNS WINDOW WINDOW_FLOOR CLI CLI_FLOOR
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::duration;

constexpr auto kResidentAfter = std::chrono::seconds(5);
constexpr auto kMapPatience = std::chrono::seconds(20);

struct Sample {
    double ms = 0;
    double kib = 0;
    // Time on a processor to the map, main thread: load stretches `ms`, not this.
    double cpuMs = 0;
};

struct Program {
    std::string label;
    std::vector<std::string> argv;
    std::vector<Sample> samples;
};

// Starts argv[0] with stdout and stderr sent to /dev/null.
pid_t launch(const std::vector<std::string>& argv) {
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        std::vector<char*> args;
        for (const std::string& arg : argv) {
            args.push_back(const_cast<char*>(arg.c_str()));
        }
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    return pid;
}

double residentKib(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::strtod(line.c_str() + 6, nullptr);
        }
    }
    return 0;
}

// How long the process's main thread has run on a processor, to the ns
// (/proc/PID/schedstat: on-CPU time, wait time, time slices).
double runMs(pid_t pid) {
    std::ifstream schedstat("/proc/" + std::to_string(pid) + "/schedstat");
    double ns = 0;
    schedstat >> ns;
    return ns / 1e6;
}

double msSince(Clock::time_point start) {
    return duration<double, std::milli>(Clock::now() - start).count();
}

// The X display on which the windows map, watched for top-level windows.
class MapWatch {
  public:
    MapWatch() : connection_(xcb_connect(nullptr, nullptr), xcb_disconnect) {
        if (xcb_connection_has_error(connection_.get()) != 0) {
            std::fprintf(stderr, "cannot open the display named by DISPLAY\n");
            std::exit(2);
        }
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_.get())).data->root;
        const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection_.get(), root_, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(connection_.get());
    }

    void forgetPastEvents() {
        sync();
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_.get())) {
            std::free(event);
        }
    }

    // Waits for the first top-level window to map; false after kMapPatience.
    bool waitForMap(Clock::time_point start, std::string& size) {
        const int fd = xcb_get_file_descriptor(connection_.get());
        while (Clock::now() - start < kMapPatience) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection_.get())) {
                xcb_window_t mapped = XCB_NONE;
                if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY) {
                    const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
                    mapped = map->override_redirect != 0 ? XCB_NONE : map->window;
                }
                std::free(event);
                if (mapped != XCB_NONE) {
                    size = windowSize(mapped);
                    return true;
                }
            }
            pollfd wait{fd, POLLIN, 0};
            poll(&wait, 1, 100);
        }
        return false;
    }

  private:
    // A round trip: every event the server sent before is in the queue after it.
    void sync() {
        std::free(xcb_get_input_focus_reply(connection_.get(),
                                            xcb_get_input_focus(connection_.get()), nullptr));
    }

    std::string windowSize(xcb_window_t window) {
        xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(
            connection_.get(), xcb_get_geometry(connection_.get(), window), nullptr);
        if (geometry == nullptr) {
            return "?";
        }
        const std::string size =
            std::to_string(geometry->width) + "x" + std::to_string(geometry->height);
        std::free(geometry);
        return size;
    }

    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection_;
    xcb_window_t root_ = 0;
};

// One window run: exec to mapped, then the resident memory 5 s after exec.
bool runWindow(MapWatch& watch, Program& program, std::string& size) {
    watch.forgetPastEvents();
    const Clock::time_point start = Clock::now();
    const pid_t pid = launch(program.argv);
    Sample sample;
    const bool mapped = watch.waitForMap(start, size);
    sample.ms = msSince(start);
    sample.cpuMs = runMs(pid);
    std::this_thread::sleep_until(start + kResidentAfter);
    sample.kib = residentKib(pid);
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!mapped) {
        std::fprintf(stderr, "%s: no window mapped within %lld s\n", program.label.c_str(),
                     static_cast<long long>(kMapPatience.count()));
        return false;
    }
    program.samples.push_back(sample);
    return true;
}

// One command-line run: exec to exit, and the peak resident memory.
bool runCommand(Program& program) {
    const Clock::time_point start = Clock::now();
    const pid_t pid = launch(program.argv);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    const double ms = msSince(start);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s: ended with status %d\n", program.label.c_str(), status);
        return false;
    }
    program.samples.push_back({ms, static_cast<double>(usage.ru_maxrss)});
    return true;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Summary {
    double median = 0;
    double low = 0;
    double high = 0;
};

Summary summarise(const std::vector<Sample>& samples, double Sample::*field) {
    std::vector<double> values;
    for (const Sample& sample : samples) {
        values.push_back(sample.*field);
    }
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    return {median(values), *low, *high};
}

void printProgram(const Program& program, const char* memoryName) {
    const Summary time = summarise(program.samples, &Sample::ms);
    const Summary memory = summarise(program.samples, &Sample::kib);
    std::printf("  %-37s %7.1f ms (%.1f-%.1f)   %s %6.2f MiB (%.2f-%.2f)\n", program.label.c_str(),
                time.median, time.low, time.high, memoryName, memory.median / 1024,
                memory.low / 1024, memory.high / 1024);
}

void printAgainstFloor(const Program& program, const Program& floor, const char* goals) {
    const double time = summarise(program.samples, &Sample::ms).median;
    const double floorTime = summarise(floor.samples, &Sample::ms).median;
    const double memory = summarise(program.samples, &Sample::kib).median;
    const double floorMemory = summarise(floor.samples, &Sample::kib).median;
    std::printf("  %-37s %.2fx the floor's time (%+.1f ms), %+.2f MiB above its memory%s\n",
                program.label.c_str(), time / floorTime, time - floorTime,
                (memory - floorMemory) / 1024, goals);
}

// Runs each program once per round, the order turning round by round
// (ABBA...), after one round that is not counted: it fills the page cache.
bool alternate(int runs, std::vector<Program*> programs, const std::function<bool(Program&)>& run) {
    for (int round = -1; round < runs; ++round) {
        std::vector<Program*> order = programs;
        if (round % 2 != 0) {
            std::reverse(order.begin(), order.end());
        }
        for (Program* program : order) {
            const std::size_t before = program->samples.size();
            if (!run(*program)) {
                return false;
            }
            if (round < 0) {
                program->samples.resize(before);
            }
        }
    }
    return true;
}

double loadAverage() {
    double load[1] = {0};
    return getloadavg(load, 1) == 1 ? load[0] : -1;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 6 || std::atoi(argv[1]) < 1) {
        std::fprintf(stderr, "usage: %s RUNS WINDOW WINDOW_FLOOR CLI CLI_FLOOR\n", argv[0]);
        return 2;
    }
    const int runs = std::atoi(argv[1]);
    std::printf("load average at the start: %.2f\n", loadAverage());

    MapWatch watch;
    Program window{"OrvellModbusConfig", {argv[2]}, {}};
    Program windowFloor{"empty dialog (floor)", {argv[3]}, {}};
    std::string windowSize;
    std::string floorSize;
    const bool windowsRan = alternate(runs, {&window, &windowFloor}, [&](Program& program) {
        return runWindow(watch, program, &program == &window ? windowSize : floorSize);
    });
    if (!windowsRan) {
        return 1;
    }
    Program version{"orvell-cli --version", {argv[4], "--version"}, {}};
    Program ports{"orvell-cli ports (empty port folder)", {argv[4], "ports"}, {}};
    Program cliFloor{"a program that opens nothing (floor)", {argv[5]}, {}};
    if (!alternate(runs, {&version, &ports, &cliFloor}, runCommand)) {
        return 1;
    }

    std::printf("\nwindow: exec to the first top-level MapNotify; VmRSS 5 s after exec; %d runs\n",
                runs);
    std::printf("  windows mapped: the program %s, the floor %s\n", windowSize.c_str(),
                floorSize.c_str());
    printProgram(window, "RSS");
    printProgram(windowFloor, "RSS");
    printAgainstFloor(window, windowFloor, " (goals: at most 1.15x, at most +2 MiB)");
    const Summary cpu = summarise(window.samples, &Sample::cpuMs);
    const Summary floorCpu = summarise(windowFloor.samples, &Sample::cpuMs);
    std::printf(
        "  main thread on a processor to the map: the program %.1f ms (%.1f-%.1f), the "
        "floor %.1f ms (%.1f-%.1f): %.2fx (%+.1f ms)\n",
        cpu.median, cpu.low, cpu.high, floorCpu.median, floorCpu.low, floorCpu.high,
        cpu.median / floorCpu.median, cpu.median - floorCpu.median);
    std::printf("\ncommand line: exec to exit; peak RSS; %d runs\n", runs);
    printProgram(version, "peak RSS");
    printProgram(ports, "peak RSS");
    printProgram(cliFloor, "peak RSS");
    printAgainstFloor(version, cliFloor, "");
    printAgainstFloor(ports, cliFloor, "");
    std::printf("\nload average at the end: %.2f\n", loadAverage());
    return 0;
}
