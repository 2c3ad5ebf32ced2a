#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "sim/sim_bus.h"
#include "tests/serial/test_port_folder.h"

namespace orvell::cli::test {

using sim::Transmitter;

// A transmitter at `address` with the baud rate and parity given.
Transmitter transmitterAt(std::uint8_t address, std::uint32_t baudRate = 9600, int parity = 0);

// What one run of the program wrote and returned.
struct CliRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the program's arguments that follow its name in this process, its output captured;
// `stop` stands for Ctrl-C.
CliRun runCli(
    const std::vector<std::string>& args, std::function<bool()> stop = [] { return false; });

// A simulated bus linked as COM1 in a port folder and lock folder of the test's own, with a
// strict line (a transmitter hears only its own baud rate and parity) and paced replies, as
// on a wire; the program's commands run in this process against it.
class CliOnBus {
  public:
    explicit CliOnBus(std::vector<Transmitter> transmitters);
    ~CliOnBus();
    CliOnBus(const CliOnBus&) = delete;
    CliOnBus& operator=(const CliOnBus&) = delete;

    // Runs the arguments that follow the program name; `stop` stands for Ctrl-C.
    CliRun run(
        const std::vector<std::string>& args, std::function<bool()> stop = [] { return false; });

    sim::SimBus& bus() { return bus_; }
    const TestPortFolder& folder() const { return folder_; }
    // Write requests (function 0x10) the bus has heard so far.
    std::size_t writesHeard() const;
    // Requests of any kind the bus has heard so far.
    std::size_t requestsHeard() const;

  private:
    TestPortFolder folder_;
    sim::SimBus bus_;
};

// orvell-cli listen run in this process on a thread of its own, as an operator leaves it
// running, and stopped as Ctrl-C stops it.
class ListeningCli {
  public:
    // Returns once the command listens: it first asks whether to stop once its port is open
    // and what had arrived is read. Returns as well when it ended without listening.
    explicit ListeningCli(std::vector<std::string> args);
    ~ListeningCli();
    ListeningCli(const ListeningCli&) = delete;
    ListeningCli& operator=(const ListeningCli&) = delete;

    // Asks it to stop, waits for it to end and returns what it wrote.
    CliRun stop();

  private:
    std::atomic<bool> listening_{false};
    std::atomic<bool> ended_{false};
    std::atomic<bool> stop_{false};
    CliRun run_;  // written by the thread, read once it is joined
    std::thread thread_;
};

// The cells of one CSV row (no cell holds a comma).
std::vector<std::string> csvCells(const std::string& row);

// The addresses of the "address N at ..." lines of a scan's text output.
std::set<int> foundAddresses(const std::string& scanText);

}  // namespace orvell::cli::test
