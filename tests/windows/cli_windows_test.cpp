// orvell-cli.exe as the operator runs it, against the simulated bus that
// scripts/test-windows.sh starts on a pseudo-terminal Wine maps as a COM port:
//   ORVELL_CLI_PORT     the COM number of that bus: transmitters 3 (pressure
//                       250.5, temperature 21.5) and 12 (pressure 80), and a
//                       silent one at 9
//   ORVELL_SIM_GATEWAY  tcp://HOST:PORT of a gateway, for the port list
#include <windows.h>
#include <winsock2.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "child_program.h"
#include "cli/platform/port_error.h"
#include "serial/cn_comm.h"
#include "tests/modbus/case_name.h"
#include "tests/serial/wait_until.h"

namespace orvell {
namespace {

namespace fs = std::filesystem;
using test::ChildProgram;

// The transmitters' base pressures; a reading swings half a percent around
// its base, with a twentieth of a percent of noise.
const std::map<int, double> kBasePressure{{3, 250.5}, {12, 80.0}};
constexpr int kSilentAddress = 9;
constexpr int kMissingPort = 200;
constexpr int kGatewayPort = 7;

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

bool isReadingOf(int address, double value) {
    const double base = kBasePressure.at(address);
    return value > base * 0.99 && value < base * 1.01;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Whole lines only: a line still being written is not counted.
std::vector<std::string> completeLinesOf(const fs::path& file) {
    std::ifstream in(file);
    std::ostringstream text;
    text << in.rdbuf();
    std::string whole = text.str();
    whole.erase(whole.find_last_of('\n') == std::string::npos ? 0 : whole.find_last_of('\n') + 1);
    return linesOf(whole);
}

// A CSV row of the watch over transmitter 3 and the silent one: a time
// stamp, a reading of 3, and an empty cell.
void expectWatchRow(const std::string& row) {
    static const std::regex shape(R"((\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z),(\d+\.\d{3}),)");
    std::smatch cells;
    ASSERT_TRUE(std::regex_match(row, cells, shape)) << row;
    EXPECT_TRUE(isReadingOf(3, std::stod(cells[2]))) << row;
}

fs::path scratchFile(const std::string& name) {
    return fs::temp_directory_path() /
           ("orvell-cli-test-" + std::to_string(GetCurrentProcessId()) + "-" + name);
}

// What Wine cannot show: it lets any number of openers share a serial device,
// and it sends no console event to a process group.
bool underWine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

struct Finished {
    int status;
    std::string out;
    std::string err;
};

class CliWindows : public testing::Test {
  protected:
    void SetUp() override {
        const std::string port = environment("ORVELL_CLI_PORT");
        ASSERT_FALSE(port.empty()) << "run by scripts/test-windows.sh, which starts the bus";
        bus_ = "COM" + port;
    }

    static Finished run(const std::vector<std::string>& args) {
        ChildProgram program(test::besideThisProgram("orvell-cli.exe"), args);
        EXPECT_TRUE(program.started());
        const int status = program.wait();
        return {status, program.out(), program.err()};
    }

    std::string bus_;
};

TEST_F(CliWindows, FastScanOfARangeFindsItsTransmittersInJson) {
    const Finished scan = run({"scan", bus_, "--fast", "--from", "1", "--to", "15", "--json"});
    EXPECT_EQ(scan.status, 0) << scan.err;
    EXPECT_NE(scan.out.find(R"("port":")" + bus_ + R"(",)"), std::string::npos) << scan.out;
    EXPECT_NE(scan.out.find(R"("from":1,"to":15,)"), std::string::npos) << scan.out;
    EXPECT_NE(scan.out.find(R"("warnings":[])"), std::string::npos) << scan.out;
    static const std::regex found(
        R"re(\{"address":(\d+),"line":\{"baud":9600,"parity":"none"\},"value":([-0-9.]+),"registers":\{"parity_code":0,"address":(\d+),)re");
    std::map<int, double> values;
    for (auto match = std::sregex_iterator(scan.out.begin(), scan.out.end(), found);
         match != std::sregex_iterator(); ++match) {
        const int address = std::stoi((*match)[1]);
        EXPECT_EQ(std::stoi((*match)[3]), address) << "its address register";
        values[address] = std::stod((*match)[2]);
    }
    ASSERT_EQ(values.size(), 2U) << scan.out;
    for (const auto& [address, value] : values) {
        ASSERT_TRUE(kBasePressure.contains(address)) << address;
        EXPECT_TRUE(isReadingOf(address, value)) << address << ": " << value;
    }
}

TEST_F(CliWindows, ReadGivesValueTemperatureAndLine) {
    const Finished read = run({"read", bus_, "3"});
    EXPECT_EQ(read.status, 0) << read.err;
    static const std::regex line(
        R"(address 3: value (\d+\.\d{3}), temperature 21\.500, parity none, baud 9600\n)");
    std::smatch value;
    ASSERT_TRUE(std::regex_match(read.out, value, line)) << read.out;
    EXPECT_TRUE(isReadingOf(3, std::stod(value[1]))) << read.out;
}

TEST_F(CliWindows, ReadOfASilentTransmitterSaysSoAndEndsWithOne) {
    const Finished read =
        run({"read", bus_, std::to_string(kSilentAddress), "--timeout-ms", "100"});
    EXPECT_EQ(read.status, 1);
    EXPECT_EQ(read.out, "");
    EXPECT_EQ(read.err, "orvell-cli: address 9 at 9600 8N1: no reply within 100 ms\n");
}

// A commissioning report that cannot be written is refused before the port is opened: the
// bus, which the other tests share, hears nothing.
TEST_F(CliWindows, CommissionRefusesAReportInAMissingFolder) {
    const fs::path report = scratchFile("missing") / "report.csv";
    const Finished commission =
        run({"commission", bus_, "--addresses", "20-21", "--report", report.string()});
    EXPECT_EQ(commission.status, 2);
    EXPECT_EQ(commission.out, "");
    EXPECT_EQ(commission.err,
              "orvell-cli: " + report.string() + " cannot be written: No such file or directory\n");
}

TEST_F(CliWindows, WatchWritesACsvWithAnEmptyCellForTheSilentTransmitter) {
    const fs::path csv = scratchFile("watch.csv");
    const Finished watch =
        run({"watch", bus_, "3", std::to_string(kSilentAddress), "--period-ms", "100", "--count",
             "3", "--csv", csv.string(), "--timeout-ms", "100"});
    EXPECT_EQ(watch.status, 1) << "the silent one never answered: " << watch.err;
    const std::vector<std::string> rows = completeLinesOf(csv);
    fs::remove(csv);
    ASSERT_EQ(rows.size(), 4U);
    EXPECT_EQ(rows[0], "time,address 3,address 9");
    for (std::size_t row = 1; row < rows.size(); ++row) {
        expectWatchRow(rows[row]);
    }
}

// Ctrl+Break (Ctrl+C cannot be sent to one process group alone) asks the
// watch to stop: it ends with status 0 and every row it began written whole.
TEST_F(CliWindows, ConsoleBreakEndsAWatchWithItsCsvComplete) {
    if (underWine()) {
        GTEST_SKIP() << "Wine sends no console event to a process group";
    }
    const fs::path csv = scratchFile("break.csv");
    {
        ChildProgram watch(test::besideThisProgram("orvell-cli.exe"),
                           {"watch", bus_, "3", std::to_string(kSilentAddress), "--period-ms", "50",
                            "--csv", csv.string()},
                           true);
        ASSERT_TRUE(watch.started());
        ASSERT_TRUE(waitUntil([&] { return completeLinesOf(csv).size() >= 3; }));
        ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, watch.processId()))
            << "error " << GetLastError();
        EXPECT_EQ(watch.wait(), 0) << watch.err();
    }
    std::ifstream in(csv, std::ios::binary);
    const std::string raw{std::istreambuf_iterator<char>(in), {}};
    in.close();
    const std::vector<std::string> rows = completeLinesOf(csv);
    fs::remove(csv);
    EXPECT_TRUE(raw.ends_with("\n")) << "the last row is whole";
    ASSERT_GE(rows.size(), 3U);
    EXPECT_EQ(rows[0], "time,address 3,address 9");
    for (std::size_t row = 1; row < rows.size(); ++row) {
        expectWatchRow(rows[row]);
    }
}

// Any register: the line registers as numbers, the primary value as a float.
TEST_F(CliWindows, RegsReadsAnyRegister) {
    const Finished line = run({"regs", bus_, "3", "2", "3"});
    EXPECT_EQ(line.status, 0) << line.err;
    EXPECT_EQ(line.out,
              "address 3, holding register 2: 0\naddress 3, holding register 3: 3\n"
              "address 3, holding register 4: 3\n");
    const Finished value = run({"regs", bus_, "3", "0", "--format", "float"});
    EXPECT_EQ(value.status, 0) << value.err;
    static const std::regex shape(R"(address 3, holding registers 0-1: ([0-9.]+)\n)");
    std::smatch number;
    ASSERT_TRUE(std::regex_match(value.out, number, shape)) << value.out;
    EXPECT_TRUE(isReadingOf(3, std::stod(number[1]))) << value.out;
}

// Ctrl+Break ends a listener as it ends a watch: status 0 and its summary.
TEST_F(CliWindows, ConsoleBreakEndsAListenerWithItsSummary) {
    if (underWine()) {
        GTEST_SKIP() << "Wine sends no console event to a process group";
    }
    ChildProgram listen(test::besideThisProgram("orvell-cli.exe"), {"listen", bus_}, true);
    ASSERT_TRUE(listen.started());
    ASSERT_TRUE(waitUntil([&] { return listen.err().find("listening on") != std::string::npos; }));
    ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, listen.processId()))
        << "error " << GetLastError();
    EXPECT_EQ(listen.wait(), 0) << listen.err();
    EXPECT_EQ(listen.out().rfind("listened for ", 0), 0U) << listen.out();
}

struct CommandCase {
    const char* name;
    std::vector<std::string> args;
};

void PrintTo(const CommandCase& c, std::ostream* os) {
    *os << c.name;
}

class MissingPort : public CliWindows, public testing::WithParamInterface<CommandCase> {};

// Each command that opens a port says in one line which port is missing and
// ends with status 2.
TEST_P(MissingPort, IsOneLineAndStatusTwo) {
    const Finished command = run(GetParam().args);
    EXPECT_EQ(command.status, 2);
    EXPECT_EQ(command.out, "");
    EXPECT_EQ(command.err, "orvell-cli: COM" + std::to_string(kMissingPort) + ": no such port\n");
}

const std::string kMissing = "COM" + std::to_string(kMissingPort);

INSTANTIATE_TEST_SUITE_P(
    Commands, MissingPort,
    testing::Values(CommandCase{"Scan", {"scan", kMissing, "--fast", "--from", "1", "--to", "2"}},
                    CommandCase{"Read", {"read", kMissing, "3"}},
                    CommandCase{"Watch", {"watch", kMissing, "3", "--count", "1"}},
                    CommandCase{"Regs", {"regs", kMissing, "3", "0"}},
                    CommandCase{"Listen", {"listen", kMissing}}),
    test::caseName<CommandCase>);

// This build has no MQTT client: the option says so before the port is opened.
TEST_F(CliWindows, WatchIntoABrokerIsNotInThisBuild) {
    const Finished watch =
        run({"watch", bus_, "3", "--count", "1", "--mqtt", "mqtt://127.0.0.1:1883"});
    EXPECT_EQ(watch.status, 2);
    EXPECT_EQ(watch.out, "");
    EXPECT_EQ(watch.err, "orvell-cli: --mqtt: MQTT is not in this build of orvell-cli\n");
}

TEST_F(CliWindows, PortHeldByAnotherProgramIsBusy) {
    if (underWine()) {
        GTEST_SKIP() << "Wine shares serial devices among openers";
    }
    CnComm holder;
    holder.SetPort(std::stoi(bus_.substr(3)));
    ASSERT_TRUE(holder.Open()) << "error " << holder.LastError();
    const Finished read = run({"read", bus_, "3"});
    EXPECT_EQ(read.status, 2);
    EXPECT_EQ(read.err, "orvell-cli: " + bus_ + ": busy: another program holds it\n");
}

TEST_F(CliWindows, PortsListsTheSystemsPortsAndAGatewayEntry) {
    const std::string gateway = environment("ORVELL_SIM_GATEWAY");
    ASSERT_FALSE(gateway.empty());
    const fs::path appData = scratchFile("appdata");
    const fs::path ports = appData / "OrvellModbusConfig" / "ports";
    fs::create_directories(ports);
    std::ofstream(ports / ("gateway-COM" + std::to_string(kGatewayPort) + ".txt")) << gateway;
    SetEnvironmentVariableW(L"APPDATA", appData.wstring().c_str());
    const Finished listing = run({"ports"});
    SetEnvironmentVariableW(L"APPDATA", nullptr);
    fs::remove_all(appData);
    EXPECT_EQ(listing.status, 0) << listing.err;
    const std::vector<std::string> lines = linesOf(listing.out);
    const auto listed = [&](const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    EXPECT_TRUE(listed(bus_ + "\t\\\\.\\" + bus_)) << listing.out;
    EXPECT_TRUE(listed("COM" + std::to_string(kGatewayPort) + "\t" + gateway)) << listing.out;
}

struct ErrorCase {
    const char* name;
    int error;
    const char* text;
};

void PrintTo(const ErrorCase& c, std::ostream* os) {
    *os << c.name;
}

class PortErrorText : public testing::TestWithParam<ErrorCase> {};

// The system's error codes, not errno: access denied is a port another program holds.
TEST_P(PortErrorText, SaysWhatTheCodeMeans) {
    EXPECT_EQ(cli::portErrorText(GetParam().error), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, PortErrorText,
    testing::Values(ErrorCase{"FileNotFound", ERROR_FILE_NOT_FOUND, "no such port"},
                    ErrorCase{"AccessDenied", ERROR_ACCESS_DENIED,
                              "busy: another program holds it"},
                    ErrorCase{"ConnectionRefused", WSAECONNREFUSED, cli::kGatewayRefused},
                    ErrorCase{"NoConnectionInTime", WSAETIMEDOUT, cli::kGatewaySilent},
                    ErrorCase{"HostUnreachable", WSAEHOSTUNREACH, cli::kGatewayUnreachable},
                    ErrorCase{"Unknown", 0, "cannot be opened"}),
    test::caseName<ErrorCase>);

TEST(PortErrorTextOfOtherCodes, IsTheSystemsOwnOnOneLine) {
    const std::string text = cli::portErrorText(ERROR_GEN_FAILURE);
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
    EXPECT_NE(text.back(), '.') << text;
}

}  // namespace
}  // namespace orvell
