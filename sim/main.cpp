// orvell-sim: a bus of simulated pressure transmitters on a serial line.
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "sim/command_line.h"
#include "sim/control_command.h"
#include "sim/control_input.h"
#include "sim/settings_text.h"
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

// Carries out one line of the control input and answers it.
void obey(const std::string& line, orvell::sim::SimBus& bus) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) {
        return;
    }
    try {
        const std::string answer = carryOut(orvell::sim::parseControlCommand(line), bus);
        std::printf("%s\n", answer.c_str());
        std::fflush(stdout);
    } catch (const orvell::sim::BadArgument& error) {
        std::fprintf(stderr, "orvell-sim: control: %s\n", error.what());
    }
}

// Waits until a stop signal comes (on `signals`, a signalfd), the watched process ends or the
// bus fails, obeying the control input meanwhile. Returns the exit status.
int waitForEnd(const CommandLine& line, orvell::sim::SimBus& bus, int signals,
               orvell::sim::ControlInput* control) {
    constexpr int kTickMs = 100;
    for (;;) {
        std::array<pollfd, 2> fds{
            {{signals, POLLIN, 0}, {control != nullptr ? control->fd() : -1, POLLIN, 0}}};
        if (poll(fds.data(), fds.size(), kTickMs) < 0 && errno != EINTR) {
            std::perror("orvell-sim: poll");
            return 1;
        }
        if ((fds[0].revents & POLLIN) != 0) {
            return 0;
        }
        if (fds[1].revents != 0) {
            for (const std::string& command : control->readLines()) {
                obey(command, bus);
            }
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
    if (line.action == CommandLine::Action::Version) {
        std::puts("orvell-sim " ORVELL_VERSION);
        return 0;
    }
    if (line.action == CommandLine::Action::Fail) {
        std::fprintf(stderr, "orvell-sim: %s\nTry 'orvell-sim --help'.\n", line.error.c_str());
        return 2;
    }

    // Blocked before the bus's thread starts, so that only the signalfd below takes them.
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    sigaddset(&stops, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);
    const orvell::sim::UniqueFd signals(signalfd(-1, &stops, SFD_CLOEXEC));
    if (!signals.valid()) {
        std::perror("orvell-sim: signalfd");
        return 1;
    }

    std::optional<orvell::sim::ControlInput> control;
    if (!line.controlPath.empty()) {
        try {
            control.emplace(line.controlPath);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "orvell-sim: %s\n", error.what());
            return 1;
        }
    }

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
        if (!line.bus.tapPath.empty()) {
            std::printf("orvell-sim: tap on %s (%s)\n", line.bus.tapPath.c_str(),
                        bus.tapDevice().c_str());
        }
        std::fflush(stdout);
        status = waitForEnd(line, bus, signals.get(), control ? &*control : nullptr);
    }
    if (log != nullptr && log != stdout) {
        std::fclose(log);
    }
    return status;
}
