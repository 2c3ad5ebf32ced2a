// The orvell-sim program as the run script starts it.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/sim/frames.h"
#include "tests/sim/line_test_support.h"
#include "tests/support/child_process.h"

namespace orvell::sim {
namespace {

namespace fs = std::filesystem;
using test::eventually;
using test::withCrc;

// Reads the whole file as it is at this moment. A file that does not exist yet gives an empty
// string rather than an error, which lets the tests poll the program's output from before the
// program has created it.
std::string contents(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

using Child = ChildProcess;

// Gives each test its own folder with the link and the two output files in it. The folder is
// declared first because the paths below are built from it in declaration order. The "ports"
// folder is not created here, so the program has to make it.
class OrvellSimProgram : public testing::Test {
  protected:
    // Puts the program's path in front as the first argument. The program's two outputs go to
    // separate files, so a test can check that nothing was said on standard error.
    Child sim(std::vector<std::string> args) {
        args.insert(args.begin(), ORVELL_SIM_PROGRAM);
        return Child(std::move(args), out_, err_);
    }

    const test::TempDir dir_;
    const fs::path link_ = dir_.path() / "ports" / "COM1";
    const fs::path out_ = dir_.path() / "out.txt";
    const fs::path err_ = dir_.path() / "err.txt";
};

TEST_F(OrvellSimProgram, ServesTheRunScriptsBusAndEndsWithTheTool) {
    // The sleep stands in for the tool whose process the bus watches. Its output has files of its
    // own, so the checks on the bus's output see nothing foreign.
    Child tool({"/bin/sleep", "600"}, dir_.path() / "tool-out.txt", dir_.path() / "tool-err.txt");
    ASSERT_GT(tool.pid(), 0);
    const fs::path log = dir_.path() / "bus.log";
    Child bus = sim({"--link", link_.string(), "--slave", "5", "--slave", "9", "--slave", "17",
                     "--exit-with-pid", std::to_string(tool.pid()), "--log", log.string()});
    // The link is the sign that the bus is up; opening the port before it exists would fail.
    ASSERT_TRUE(eventually([&] { return fs::is_symlink(link_); }));

    test::TestPort port(link_.string());
    ASSERT_TRUE(port.isOpen());
    port.write(withCrc({17, 0x03, 0, 3, 0, 1}));
    // Register 3 holds the slave address, so the value 17 shows which of the three transmitters
    // answered.
    EXPECT_EQ(port.read(7), withCrc({17, 0x03, 2, 0, 17}));

    // The tool ends; the bus ends with it, even before anyone reaps the tool.
    kill(tool.pid(), SIGKILL);
    // A killed child that nobody has waited for keeps its process number, so a mere check that the
    // number exists would still find it. That is why the bus's exit is awaited before the tool's
    // status is asked for.
    EXPECT_EQ(bus.exitStatus(), 0);
    EXPECT_TRUE(tool.exitStatus());
    // symlink_status looks at the link itself. Following it would report a leftover link as absent
    // once its terminal is gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(link_)));
    EXPECT_EQ(contents(err_), "");
    EXPECT_NE(contents(out_).find("transmitters at 5, 9, 17 on " + link_.string()),
              std::string::npos)
        << contents(out_);
    const std::string traffic = contents(log);
    // The log is in hexadecimal, so address 17 shows as 11. The pattern stops at the space before
    // the CRC.
    EXPECT_NE(traffic.find(" rx 11 03 00 03 00 01 "), std::string::npos) << traffic;
    EXPECT_NE(traffic.find(" tx 11 03 02 00 11 "), std::string::npos) << traffic;
}

// As a Modbus TCP gateway on the loopback interface, at the address it prints.
TEST_F(OrvellSimProgram, ServesAsAModbusTcpGatewayAtThePortItNames) {
    // Port 0 lets the system pick a free port, so the test has to learn the number from the
    // printed address.
    Child bus = sim({"--listen-mbtcp", "0", "--slave", "5", "--gateway-timeout", "200"});
    const std::string prefix = "(mbtcp://127.0.0.1:";
    // The closing bracket is awaited, not the opening one, so that a half-written port number is
    // never parsed.
    ASSERT_TRUE(eventually([&] { return contents(out_).find(')') != std::string::npos; }));
    const std::string printed = contents(out_);
    const auto at = printed.find(prefix);
    ASSERT_NE(at, std::string::npos) << printed;
    // The substring leaves out both brackets: with the opening one at 0 and a five-digit port the
    // closing one is at 24, so 23 characters are taken from index 1.
    test::TestPort client =
        test::tryConnect(printed.substr(at + 1, printed.find(')', at) - at - 1));
    ASSERT_TRUE(client.isOpen());
    // Modbus TCP has no CRC. The header carries transaction 7, protocol 0 and the length of what
    // follows: 6 bytes in the request, 5 in the reply, which makes 11 with the six bytes before
    // them.
    client.write({0x00, 0x07, 0, 0, 0, 6, 5, 0x03, 0, 3, 0, 1});
    EXPECT_EQ(client.read(11), (Bytes{0x00, 0x07, 0, 0, 0, 5, 5, 0x03, 2, 0, 5}));
    // Nobody is at unit 6, so once the 200 ms have passed the gateway answers for it with
    // exception 0x0B, target failed to respond, under the same transaction number.
    client.write({0x00, 0x08, 0, 0, 0, 6, 6, 0x03, 0, 3, 0, 1});
    EXPECT_EQ(client.read(9), (Bytes{0x00, 0x08, 0, 0, 0, 3, 6, 0x83, 0x0B}));
    kill(bus.pid(), SIGTERM);
    EXPECT_EQ(bus.exitStatus(), 0);
    EXPECT_EQ(contents(err_), "");
}

TEST_F(OrvellSimProgram, EndsOnSigtermAndRemovesItsLink) {
    Child bus = sim({"--link", link_.string(), "--slave", "5"});
    ASSERT_TRUE(eventually([&] { return fs::is_symlink(link_); }));
    kill(bus.pid(), SIGTERM);
    EXPECT_EQ(bus.exitStatus(), 0);
    EXPECT_FALSE(fs::exists(fs::symlink_status(link_)));
}

// Commands come through a FIFO from one writer after another; each gets one line, on standard
// output when done and on standard error when not, and the bus goes on.
TEST_F(OrvellSimProgram, ObeysItsControlInputLineByLine) {
    // The FIFO has to exist before the program starts, since its path is handed over on the
    // command line.
    const fs::path control = dir_.path() / "control";
    ASSERT_EQ(mkfifo(control.c_str(), 0600), 0);
    Child bus = sim({"--link", link_.string(), "--slave", "5", "--control", control.string()});
    ASSERT_TRUE(eventually([&] { return fs::is_symlink(link_); }));
    const auto send = [&](const std::string& lines) {
        // Opening a FIFO for writing without blocking fails when nobody has it open for reading,
        // so a bus that does not listen fails the test instead of hanging it. Each call opens and
        // closes its own end, which makes it a new writer.
        const int writer = ::open(control.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(writer, 0);
        EXPECT_EQ(::write(writer, lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
        ::close(writer);
    };
    // The empty line yields no output. Nobody is at 17, so that line and the unknown command each
    // end up as one line on standard error.
    send("connect 9:pressure=50\nfault 5:silent\n\ndisconnect 17\nbogus\n");
    ASSERT_TRUE(
        eventually([&] { return contents(out_).find("faults of 5") != std::string::npos; }));
    test::TestPort port(link_.string());
    port.write(withCrc({5, 0x03, 0, 3, 0, 1}));
    port.write(withCrc({9, 0x03, 0, 3, 0, 1}));
    EXPECT_EQ(port.read(7), withCrc({9, 0x03, 2, 0, 9})) << "9 connected, 5 silent";

    send("disconnect 9\n");
    ASSERT_TRUE(
        eventually([&] { return contents(out_).find("disconnected 9") != std::string::npos; }));
    kill(bus.pid(), SIGTERM);
    EXPECT_EQ(bus.exitStatus(), 0);
    const std::string out = contents(out_);
    // The first line is the start message, which names the device and so differs between runs; it
    // is cut off before comparing.
    EXPECT_EQ(out.substr(out.find('\n') + 1), "connected 9\nfaults of 5: silent\ndisconnected 9\n");
    EXPECT_EQ(contents(err_),
              "orvell-sim: control: disconnect: no transmitter at 17\n"
              "orvell-sim: control: unknown command 'bogus'; connect, disconnect, fault or line\n");
}

TEST_F(OrvellSimProgram, ReadsControlCommandsFromStandardInput) {
    const fs::path commands = dir_.path() / "commands.txt";
    // The command has no newline at its end and must be obeyed all the same. The unnamed stream is
    // closed at the end of this statement, so the text is in the file before the shell opens it.
    std::ofstream(commands) << "connect 9";
    // With exec the program takes over the shell's process, so the pid that gets SIGTERM below is
    // the bus's own and not that of a shell around it.
    Child bus({"/bin/sh", "-c",
               std::string("exec ") + ORVELL_SIM_PROGRAM + " --link " + link_.string() +
                   " --slave 5 --control - < " + commands.string()},
              out_, err_);
    ASSERT_TRUE(
        eventually([&] { return contents(out_).find("connected 9") != std::string::npos; }));
    test::TestPort port(link_.string());
    port.write(withCrc({9, 0x03, 0, 3, 0, 1}));
    EXPECT_EQ(port.read(7), withCrc({9, 0x03, 2, 0, 9}));
    kill(bus.pid(), SIGTERM);
    EXPECT_EQ(bus.exitStatus(), 0) << "the input ended, the bus did not";
}

TEST_F(OrvellSimProgram, PlaysAPlcAndLinksATap) {
    const fs::path log = dir_.path() / "bus.log";
    const fs::path tap = dir_.path() / "tap";
    Child bus = sim({"--link", link_.string(), "--slave", "5", "--master", "5:3:0:2",
                     "--master-period", "20", "--tap", tap.string(), "--log", log.string()});
    // The master's argument 5:3:0:2 comes out as slave 5, function 3, start 0 and two registers in
    // the logged request.
    ASSERT_TRUE(eventually(
        [&] { return contents(log).find(" plc 05 03 00 00 00 02 C5 8F") != std::string::npos; }));
    ASSERT_TRUE(
        eventually([&] { return contents(log).find(" tx 05 03 04 ") != std::string::npos; }));
    // Printed once the bus has started, so perhaps after the first traffic is logged.
    EXPECT_TRUE(eventually([&] {
        return contents(out_).find("orvell-sim: tap on " + tap.string() + " (/dev/pts/") !=
               std::string::npos;
    })) << contents(out_);
    EXPECT_TRUE(fs::is_symlink(tap));
    kill(bus.pid(), SIGTERM);
    EXPECT_EQ(bus.exitStatus(), 0);
    EXPECT_FALSE(fs::exists(fs::symlink_status(tap)));
}

TEST_F(OrvellSimProgram, RefusesABadCommandLine) {
    // 300 does not fit in a byte; cut to eight bits it would be 44, a valid address, so the range
    // must be checked before narrowing.
    Child bus = sim({"--link", link_.string(), "--slave", "300"});
    EXPECT_EQ(bus.exitStatus(), 2);
    EXPECT_NE(contents(err_).find("orvell-sim --help"), std::string::npos) << contents(err_);
    EXPECT_FALSE(fs::exists(fs::symlink_status(link_)));
}

}  // namespace
}  // namespace orvell::sim
