// orvell-cli listen on the bus's tap while the window monitors an instrument, the window's
// primary-value poll and temperature query taking turns: every frame the window sends and
// hears is decoded and paired, counted as the bus's traffic log has it, and the listener
// sends nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "app/orvell_modbus_config_dlg.h"
#include "cli/output/hex_bytes.h"
#include "pages/page_config.h"
#include "res/resource.h"
#include "tests/cli/cli_on_bus.h"
#include "tests/e2e/tool_on_bus.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using orvell::cli::test::ListeningCli;

// The frames in the CSV's bytes column, in order, and the replies among them that were
// paired with their request (a reply time).
struct Heard {
    std::vector<std::string> frames;
    std::size_t replies = 0;
    std::size_t paired = 0;
};

Heard heardIn(const fs::path& csv) {
    std::ifstream in(csv);
    Heard heard;
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        const std::vector<std::string> cells = orvell::cli::test::csvCells(line);
        if (cells.size() != 12U) {
            ADD_FAILURE() << line;
            continue;
        }
        EXPECT_TRUE(cells[1] == "request" || cells[1] == "reply" ||
                    cells[1] == "temperature-query" || cells[1] == "temperature-reply")
            << line;
        heard.frames.push_back(cells[11]);
        if (cells[1] == "reply" || cells[1] == "temperature-reply") {
            ++heard.replies;
            heard.paired += cells[10].empty() ? 0 : 1;
        }
    }
    return heard;
}

// "address 1: R requests, P replies, T time-outs, E errors" and the same of the
// temperature query, from the text summary.
std::string countsOf(const std::string& summary, const std::string& who) {
    const std::regex line(who +
                          R"(: (\d+ requests?, \d+ repl(y|ies), \d+ time-outs?, \d+ errors?))");
    std::smatch counts;
    return std::regex_search(summary, counts, line) ? counts[1].str() : "";
}

// The monitor's test period (500 ms) leaves the simulated transmitter's reply time to come
// before the window's next request on a loaded machine, where the simulator waits its turn
// for a core like everything else: a reply later than that is a time-out to the listener as
// it is to the window.
TEST(ListenerBesideTheWindow, DecodesTheWindowsPollsAndTemperatureQueries) {
    ToolOnBus tool({transmitterAt(1, 42.5F)}, testWaits(), {.tapped = true});
    const fs::path csv = fs::path(tool.tapPath()).parent_path() / "bus.csv";
    ListeningCli listener({"listen", tool.tapPath(), "--csv", csv.string(), "--timeout-ms", "200"});
    ASSERT_TRUE(tool.openPort());
    tool.selectPage("测量参数");
    CPageConfig& config = tool.window().pageConfig();
    tool.click(config, res::page_config::kStartButton);
    ASSERT_TRUE(waitFor([&] { return tool.requests().size() >= 8; }));
    tool.click(config, res::page_config::kStopButton);
    // The last request's reply, and the listener's quiet silence after it.
    serveFor(300ms);
    const orvell::cli::test::CliRun run = listener.stop();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(tool.bus().bytesIntoTap(), 0U);

    std::vector<std::string> carried;
    std::size_t polls = 0;
    std::size_t queries = 0;
    for (const orvell::sim::FrameRecord& record : tool.bus().frames()) {
        carried.push_back(orvell::cli::hexBytes(record.bytes));
        if (record.direction == orvell::sim::Direction::Received) {
            (record.bytes == kTemperatureQuery ? queries : polls) += 1;
        }
    }
    const Heard heard = heardIn(csv);
    EXPECT_EQ(heard.frames, carried);
    EXPECT_EQ(heard.paired, heard.replies);
    // More than one of each (the window takes turns), so each count is plural.
    ASSERT_GT(queries, 1U);
    const auto answered = [](std::size_t n) {
        const std::string count = std::to_string(n);
        return count + " requests, " + count + " replies, 0 time-outs, 0 errors";
    };
    EXPECT_EQ(countsOf(run.out, "address 1"), answered(polls)) << run.out;
    EXPECT_EQ(countsOf(run.out, "temperature query"), answered(queries)) << run.out;
}

}  // namespace
}  // namespace e2e
