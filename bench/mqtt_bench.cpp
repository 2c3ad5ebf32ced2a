// What publishing to an MQTT broker costs orvell-cli watch, against Debian's mosquitto on the
// loopback interface (started here with a config of the run's own):
//  1. the CPU time (user and system, all threads) of `watch` polling 247 simulated
//     transmitters at 115200 baud, round after round, without and with --mqtt (QoS 1), the
//     runs taken in turn, PAIRS pairs of them;
//  2. the drain of a backlog: 100,000 readings queued while the broker is away, timed from the
//     connection to the broker's taking the last of them, at QoS 1 and 2.
//   mqtt_bench [ROUNDS [PAIRS]]   (default 10 rounds a run of watch, 3 pairs)
//   mqtt_bench drain [RUNS]       (the drains alone, RUNS times each; default 1)
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "cli/mqtt/broker_session.h"
#include "cli/mqtt/payloads.h"
#include "cli/output/time_stamp.h"
#include "tests/support/child_process.h"
#include "tests/support/mosquitto_broker.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using orvell::cli::BrokerSession;
using orvell::cli::Message;

constexpr int kInstruments = 247;
constexpr int kBacklog = 100'000;

struct Usage {
    double cpuSeconds = 0;
    double wallSeconds = 0;
    int status = -1;
};

double seconds(const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

// Runs `args` to its end, its output thrown away: its CPU time and wall time.
Usage runMeasured(std::vector<std::string> args) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    const Clock::time_point start = Clock::now();
    pid_t pid = -1;
    Usage usage;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        rusage resources{};
        wait4(pid, &status, 0, &resources);
        usage.cpuSeconds = seconds(resources.ru_utime) + seconds(resources.ru_stime);
        usage.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    usage.wallSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    posix_spawn_file_actions_destroy(&actions);
    return usage;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void watchCpu(const fs::path& folder, const MosquittoBroker& broker, int rounds, int pairs) {
    const fs::path bus = folder / "bus";
    std::vector<std::string> sim{ORVELL_SIM_PROGRAM, "--link", bus.string(), "--pace"};
    std::vector<std::string> watch{ORVELL_CLI_PROGRAM, "watch", bus.string()};
    for (int address = 1; address <= kInstruments; ++address) {
        sim.insert(sim.end(), {"--slave", std::to_string(address) + ":baud=115200"});
        watch.push_back(std::to_string(address));
    }
    watch.insert(watch.end(), {"--baud", "115200", "--period-ms", "1", "--timeout-ms", "100",
                               "--count", std::to_string(rounds)});
    ChildProcess simulator(sim, folder / "sim-out.txt", folder / "sim-err.txt");
    while (!fs::exists(bus)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::vector<std::string> published = watch;
    published.insert(published.end(), {"--mqtt", broker.url(), "--mqtt-bus", "bench"});
    std::vector<double> plainCpu;
    std::vector<double> increases;  // of each run with MQTT over the run before it without
    std::vector<double> plainWall;
    for (int run = 0; run < pairs; ++run) {
        const Usage plain = runMeasured(watch);
        const Usage withMqtt = runMeasured(published);
        if (plain.status != 0 || withMqtt.status != 0) {
            std::printf("a watch failed: status %d without, %d with MQTT\n", plain.status,
                        withMqtt.status);
        }
        plainCpu.push_back(plain.cpuSeconds);
        increases.push_back(100.0 * (withMqtt.cpuSeconds - plain.cpuSeconds) / plain.cpuSeconds);
        plainWall.push_back(plain.wallSeconds);
        std::printf("run %d: CPU %.3f s without MQTT, %.3f s with (%d rounds, %.1f s)\n", run + 1,
                    plain.cpuSeconds, withMqtt.cpuSeconds, rounds, plain.wallSeconds);
    }
    std::sort(increases.begin(), increases.end());
    std::printf(
        "watch of %d instruments, %d rounds (%.1f s a run): CPU %.3f s without MQTT; with it "
        "%+.1f %% (median of the %d pairs; quartiles %+.1f %% and %+.1f %%; least %+.1f %%, "
        "most %+.1f %%)\n",
        kInstruments, rounds, median(plainWall), median(plainCpu), median(increases), pairs,
        increases[increases.size() / 4], increases[increases.size() * 3 / 4], increases.front(),
        increases.back());
}

// A broker and a client id of the run's own: nothing of an earlier run's session is met.
void drain(const fs::path& folder, int qos, int run) {
    const std::string name = "qos" + std::to_string(qos) + "-" + std::to_string(run);
    MosquittoBroker broker(folder / ("drain-" + name), {}, false);
    std::string problem;
    auto session = BrokerSession::start(
        {.broker = {false, "127.0.0.1", broker.port()},
         .clientId = "orvell-bench-" + name,
         .qos = qos,
         .bound = kBacklog},
        problem);
    if (!session) {
        std::printf("drain: %s\n", problem.c_str());
        return;
    }
    const auto now = std::chrono::system_clock::now();
    for (int i = 0; i < kBacklog; ++i) {
        const auto address = static_cast<std::uint8_t>(1 + i % kInstruments);
        const orvell::cli::PollOutcome outcome{
            orvell::cli::isoTimeStamp(now + std::chrono::milliseconds(i)), address,
            100.0F + static_cast<float>(i % 1000) / 7.0F, std::nullopt, ""};
        session->post({"orvell/bench/" + std::to_string(address),
                       orvell::cli::readingPayload(outcome), false, true});
    }
    broker.start();
    while (!session->state().connected) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const Clock::time_point connected = Clock::now();
    session->awaitDelivery(connected + std::chrono::minutes(2));
    const double took = std::chrono::duration<double>(Clock::now() - connected).count();
    const orvell::cli::DeliveryState state = session->state();
    const auto left = state.waitingReadings;
    std::printf("backlog of %d readings at QoS %d: drained in %.2f s (%.0f a second), %zu left, "
                "%lld connections lost\n",
                kBacklog, qos, took, (kBacklog - static_cast<double>(left)) / took, left,
                state.losses);
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each figure as it comes, into a file too
    const bool drainsAlone = argc > 1 && std::string_view(argv[1]) == "drain";
    const int rounds = argc > 1 && !drainsAlone ? std::max(1, std::atoi(argv[1])) : 10;
    const int pairs = argc > 2 && !drainsAlone ? std::max(1, std::atoi(argv[2])) : 3;
    const int drains = argc > 2 && drainsAlone ? std::max(1, std::atoi(argv[2])) : 1;
    const fs::path folder = fs::temp_directory_path() / ("orvell-mqtt-bench-" +
                                                         std::to_string(getpid()));
    fs::create_directories(folder);
    if (!drainsAlone) {
        MosquittoBroker broker(folder / "broker");
        watchCpu(folder, broker, rounds, pairs);
    }
    for (int run = 0; run < drains; ++run) {
        drain(folder, 1, run);
        drain(folder, 2, run);
    }
    fs::remove_all(folder);
    return 0;
}
