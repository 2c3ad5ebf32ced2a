#include "tests/cli/cli_on_bus.h"

#include <regex>
#include <sstream>

#include "cli/console.h"
#include "cli/line_choice.h"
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
    transmitter.basePressure = 100.0F + static_cast<float>(address);
    transmitter.baudCode = static_cast<std::uint16_t>(*baudCodeOf(baudRate));
    transmitter.parityCode = static_cast<std::uint16_t>(parity);
    return transmitter;
}

CliOnBus::CliOnBus(std::vector<Transmitter> transmitters)
    : bus_(busOptions(folder_, std::move(transmitters))) {
    bus_.start();
}

CliOnBus::~CliOnBus() {
    bus_.stop();
}

CliRun CliOnBus::run(const std::vector<std::string>& args, std::function<bool()> stop) {
    std::ostringstream out;
    std::ostringstream err;
    Console console{out, err, false, std::move(stop)};
    const int status = cli::run(args, console);
    return {status, out.str(), err.str()};
}

std::size_t CliOnBus::writesHeard() const {
    std::size_t writes = 0;
    for (const sim::FrameRecord& record : bus_.frames()) {
        if (record.direction == sim::Direction::Received && record.bytes.size() > 1 &&
            record.bytes[1] == 0x10) {
            ++writes;
        }
    }
    return writes;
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
