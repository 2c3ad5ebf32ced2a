/*
 * Runs the command line inside the test process, with a simulated bus for it to talk to. CliOnBus
 * keeps the bus running for its lifetime, runCli calls cli::run with string streams as its
 * console, and the bus's recorded frames tell what was sent. ListeningCli runs a command on a
 * thread of its own until it is stopped, and the last two functions take the printed text apart.
 */
#include "tests/cli/cli_on_bus.h"

#include <chrono>
#include <regex>
#include <sstream>

#include "cli/platform/console.h"
#include "cli/arguments/line_choice.h"
#include "cli/run.h"

namespace orvell::cli::test {

namespace {

sim::SimBusOptions busOptions(const TestPortFolder& folder, std::vector<Transmitter> transmitters) {
    sim::SimBusOptions options;
    options.endpoint = {sim::EndpointSpec::Kind::Link, (folder.ports() / "COM1").string()};
    options.transmitters = std::move(transmitters);
    options.pace = true;
    options.strictLine = true;
    return options;
}

}  // namespace

Transmitter transmitterAt(std::uint8_t address, std::uint32_t baudRate, int parity) {
    Transmitter transmitter;
    transmitter.address = address;
    // Gives each address a pressure of its own, 107 for address 7, so a reading tells which
    // instrument answered.
    transmitter.basePressure = 100.0F + static_cast<float>(address);
    // The result is dereferenced unchecked: baudRate must be one that has a code.
    transmitter.baudCode = static_cast<std::uint16_t>(*baudCodeOf(baudRate));
    transmitter.parityCode = static_cast<std::uint16_t>(parity);
    return transmitter;
}

// The options are made from folder_, so it must be declared before bus_.
CliOnBus::CliOnBus(std::vector<Transmitter> transmitters)
    : bus_(busOptions(folder_, std::move(transmitters))) {
    bus_.start();
}

CliOnBus::~CliOnBus() {
    bus_.stop();
}

CliRun runCli(const std::vector<std::string>& args, std::function<bool()> stop) {
    std::ostringstream out;
    std::ostringstream err;
    Console console{out, err, false, std::move(stop)};
    const int status = cli::run(args, console);
    return {status, out.str(), err.str()};
}

CliRun CliOnBus::run(const std::vector<std::string>& args, std::function<bool()> stop) {
    return runCli(args, std::move(stop));
}

std::size_t CliOnBus::writesHeard() const {
    std::size_t writes = 0;
    for (const sim::FrameRecord& record : bus_.frames()) {
        // The size is tested first so that byte 1 exists; in a Modbus RTU frame it is the function
        // code, and 0x10 writes multiple registers.
        if (record.direction == sim::Direction::Received && record.bytes.size() > 1 &&
            record.bytes[1] == 0x10) {
            ++writes;
        }
    }
    return writes;
}

std::size_t CliOnBus::requestsHeard() const {
    std::size_t requests = 0;
    for (const sim::FrameRecord& record : bus_.frames()) {
        requests += record.direction == sim::Direction::Received ? 1 : 0;
    }
    return requests;
}

ListeningCli::ListeningCli(std::vector<std::string> args) {
    thread_ = std::thread([this, args = std::move(args)] {
        std::ostringstream out;
        std::ostringstream err;
        // The first call shows that the command has reached its loop, which ends the constructor's
        // wait.
        Console console{out, err, false, [this] {
                            listening_ = true;
                            return stop_.load();
                        }};
        run_.status = cli::run(args, console);
        run_.out = out.str();
        run_.err = err.str();
        // Ends the wait also for a command that returns without ever asking whether to stop.
        ended_ = true;
    });
    // A bound for a test that has already failed.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!listening_ && !ended_ && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

ListeningCli::~ListeningCli() {
    if (thread_.joinable()) {
        stop();
    }
}

// Call at most once: a second join would throw. The join must precede the reading of run_, which
// the thread writes.
CliRun ListeningCli::stop() {
    stop_ = true;
    thread_.join();
    return run_;
}

// Splits at each comma and knows no quotes: "a,,b" gives three cells, an empty row one empty cell.
std::vector<std::string> csvCells(const std::string& row) {
    std::vector<std::string> cells;
    std::size_t from = 0;
    for (std::size_t comma = row.find(','); comma != std::string::npos;
         comma = row.find(',', from)) {
        cells.push_back(row.substr(from, comma - from));
        from = comma + 1;
    }
    cells.push_back(row.substr(from));
    return cells;
}

std::set<int> foundAddresses(const std::string& scanText) {
    static const std::regex found(R"(^address (\d+) at )");
    std::set<int> addresses;
    std::istringstream lines(scanText);
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        if (std::regex_search(line, match, found)) {
            addresses.insert(std::stoi(match[1]));
        }
    }
    return addresses;
}

}  // namespace orvell::cli::test
