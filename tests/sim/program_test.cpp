// The orvell-sim program as the run script starts it.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>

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

std::string contents(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

using Child = ChildProcess;

class OrvellSimProgram : public testing::Test {
  protected:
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
    Child tool({"/bin/sleep", "600"}, dir_.path() / "tool-out.txt", dir_.path() / "tool-err.txt");
    ASSERT_GT(tool.pid(), 0);
    const fs::path log = dir_.path() / "bus.log";
    Child bus = sim({"--link", link_.string(), "--slave", "5", "--slave", "9", "--slave", "17",
                     "--exit-with-pid", std::to_string(tool.pid()), "--log", log.string()});
    ASSERT_TRUE(eventually([&] { return fs::is_symlink(link_); }));

    test::TestPort port(link_.string());
    ASSERT_TRUE(port.isOpen());
    port.write(withCrc({17, 0x03, 0, 3, 0, 1}));
    EXPECT_EQ(port.read(7), withCrc({17, 0x03, 2, 0, 17}));

    // The tool ends; the bus ends with it, even before anyone reaps the tool.
    kill(tool.pid(), SIGKILL);
    EXPECT_EQ(bus.exitStatus(), 0);
    EXPECT_TRUE(tool.exitStatus());
    EXPECT_FALSE(fs::exists(fs::symlink_status(link_)));
    EXPECT_EQ(contents(err_), "");
    EXPECT_NE(contents(out_).find("transmitters at 5, 9, 17 on " + link_.string()),
              std::string::npos)
        << contents(out_);
    const std::string traffic = contents(log);
    EXPECT_NE(traffic.find(" rx 11 03 00 03 00 01 "), std::string::npos) << traffic;
    EXPECT_NE(traffic.find(" tx 11 03 02 00 11 "), std::string::npos) << traffic;
}

TEST_F(OrvellSimProgram, EndsOnSigtermAndRemovesItsLink) {
    Child bus = sim({"--link", link_.string(), "--slave", "5"});
    ASSERT_TRUE(eventually([&] { return fs::is_symlink(link_); }));
    kill(bus.pid(), SIGTERM);
    EXPECT_EQ(bus.exitStatus(), 0);
    EXPECT_FALSE(fs::exists(fs::symlink_status(link_)));
}

TEST_F(OrvellSimProgram, RefusesABadCommandLine) {
    Child bus = sim({"--link", link_.string(), "--slave", "300"});
    EXPECT_EQ(bus.exitStatus(), 2);
    EXPECT_NE(contents(err_).find("orvell-sim --help"), std::string::npos) << contents(err_);
    EXPECT_FALSE(fs::exists(fs::symlink_status(link_)));
}

}  // namespace
}  // namespace orvell::sim
