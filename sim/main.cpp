// orvell-sim: a bus of simulated pressure transmitters on a serial line.
#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "sim/command_line.h"
#include "sim/sim_bus.h"

namespace {

using orvell::sim::CommandLine;

// Whether the process runs. One that has ended but is not reaped yet (a zombie) has ended too:
// the run script may reap its tool only after the bus is gone.
bool processAlive(long pid) {
    if (kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM) {
        return false;
    }
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // "pid (command) state ...": the command may hold blanks and parentheses of its own.
    const auto nameEnd = line.rfind(')');
    return nameEnd == std::string::npos || line.size() < nameEnd + 3 || line[nameEnd + 2] != 'Z';
}

std::string addressesOf(const std::vector<orvell::sim::Transmitter>& transmitters) {
    std::string text;
    for (const auto& transmitter : transmitters) {
        text += (text.empty() ? "" : ", ") + std::to_string(transmitter.address);
    }
    return text.empty() ? "none" : text;
}

// Waits until a stop signal comes, the watched process ends or the bus fails. Returns the exit
// status.
int waitForEnd(const CommandLine& line, const orvell::sim::SimBus& bus, const sigset_t& stops) {
    const timespec tick{0, 100'000'000};
    for (;;) {
        if (sigtimedwait(&stops, nullptr, &tick) > 0) {
            return 0;
        }
        if (line.exitWithPid && !processAlive(*line.exitWithPid)) {
            return 0;
        }
        if (!bus.serving()) {
            std::fprintf(stderr, "orvell-sim: %s\n", bus.failure().c_str());
            return 1;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    CommandLine line =
        orvell::sim::parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (line.action == CommandLine::Action::Help) {
        std::fputs(orvell::sim::usage().c_str(), stdout);
        return 0;
    }
    if (line.action == CommandLine::Action::Fail) {
        std::fprintf(stderr, "orvell-sim: %s\nTry 'orvell-sim --help'.\n", line.error.c_str());
        return 2;
    }

    // Blocked before the bus's thread starts, so that only sigtimedwait below takes them.
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    sigaddset(&stops, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);

    std::FILE* log = nullptr;
    if (line.logPath == "-") {
        log = stdout;
    } else if (!line.logPath.empty()) {
        log = std::fopen(line.logPath.c_str(), "a");
        if (log == nullptr) {
            std::perror(("orvell-sim: " + line.logPath).c_str());
            return 1;
        }
    }
    if (log != nullptr) {
        line.bus.onFrame = [log](const orvell::sim::FrameRecord& record) {
            std::fprintf(log, "%s\n", orvell::sim::formatRecord(record).c_str());
            std::fflush(log);
        };
    }

    int status = 0;
    {
        orvell::sim::SimBus bus(line.bus);
        try {
            bus.start();
        } catch (const std::exception& error) {
            std::fprintf(stderr, "orvell-sim: %s\n", error.what());
            return 1;
        }
        std::printf("orvell-sim: transmitters at %s on %s (%s)\n",
                    addressesOf(line.bus.transmitters).c_str(), line.bus.endpoint.path.c_str(),
                    bus.device().c_str());
        std::fflush(stdout);
        status = waitForEnd(line, bus, stops);
    }
    if (log != nullptr && log != stdout) {
        std::fclose(log);
    }
    return status;
}
