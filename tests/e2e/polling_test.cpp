// The two timers against a simulated bus: the bus acquisition poll of the
// found instruments, the monitoring of one instrument, and how a search
// silences both.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <map>
#include <ostream>
#include <string>

#include <QAbstractItemModel>
#include <QLineEdit>

#include "app/orvell_modbus_config_dlg.h"
#include "pages/page_com.h"
#include "pages/page_config.h"
#include "pages/page_ex_conf.h"
#include "res/resource.h"
#include "tests/e2e/tool_on_bus.h"
#include "tests/modbus/case_name.h"
#include "win/combo_box.h"
#include "win/list_view.h"

namespace e2e {
namespace {

using testing::Contains;
using testing::Each;
using testing::ElementsAre;

const Bytes kPollOf5{0x05, 0x03, 0x00, 0x00, 0x00, 0x02, 0xC5, 0x8F};
const Bytes kPollOf9{0x09, 0x03, 0x00, 0x00, 0x00, 0x02, 0xC5, 0x43};
const Bytes kReadOf1{0x01, 0x03, 0x00, 0x02, 0x00, 0x03, 0xA4, 0x0B};

// The texts of the values the transmitter at `address` has sent.
std::vector<QString> shownValuesOf(const ToolOnBus& tool, std::uint8_t address) {
    std::vector<QString> texts;
    for (const float value : tool.valuesSentBy(address)) {
        texts.push_back(shownValue(value));
    }
    return texts;
}

template <typename Item>
std::vector<Item> since(const std::vector<Item>& items, std::size_t first) {
    return {items.begin() + static_cast<std::ptrdiff_t>(std::min(first, items.size())),
            items.end()};
}

// Transmitters 5 and 9, far apart in pressure, found by a search.
class Polling : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(tool.openPort());
        ASSERT_TRUE(tool.findThenAbort(2));
        mark = tool.requests().size();
        for (const std::uint8_t address : {std::uint8_t{5}, std::uint8_t{9}}) {
            valuesAtMark[address] = tool.valuesSentBy(address).size();
        }
    }

    ListView& busList() const { return tool.window().pageExConf().busList(); }
    CPageConfig& config() const { return tool.window().pageConfig(); }
    QString monitoredText() const { return config().primaryValue().text(); }
    std::vector<Bytes> sentSinceMark() const { return since(tool.requests(), mark); }
    // The texts of the values the transmitter at `address` has sent since the mark.
    std::vector<QString> shownSinceMark(std::uint8_t address) const {
        return since(shownValuesOf(tool, address), valuesAtMark[address]);
    }
    bool waitForSends(std::size_t count) {
        return waitFor([&] { return sentSinceMark().size() >= count; });
    }

    ToolOnBus tool{{transmitterAt(5, 250.5F), transmitterAt(9, 17.25F)}};
    // What had been sent before the test's own actions.
    std::size_t mark = 0;
    std::array<std::size_t, 256> valuesAtMark{};
};

TEST_F(Polling, AcquisitionPollsTheFoundInTurnAndFillsTheirCells) {
    tool.selectPage("总线采集");
    EXPECT_EQ(busList().itemText(0, 1), "5");
    EXPECT_EQ(busList().itemText(0, 3), "9");
    ASSERT_TRUE(waitForSends(4));
    const std::vector<Bytes> polls = sentSinceMark();
    EXPECT_THAT(std::vector<Bytes>(polls.begin(), polls.begin() + 4),
                ElementsAre(kPollOf5, kPollOf9, kPollOf5, kPollOf9));

    ASSERT_TRUE(waitFor([&] {
        return !busList().itemText(0, 2).isEmpty() && !busList().itemText(0, 4).isEmpty();
    }));
    EXPECT_THAT(shownSinceMark(5), Contains(busList().itemText(0, 2)));
    EXPECT_THAT(shownSinceMark(9), Contains(busList().itemText(0, 4)));
}

// The primary-value poll and the temperature query take turns, and the turn
// is kept across a stop: after an odd number of sends a restart begins with
// the query. With no instrument chosen, the target (1) is monitored.
TEST_F(Polling, MonitoringAlternatesAndKeepsItsTurnAcrossAStop) {
    tool.selectPage("测量参数");
    tool.click(config(), res::page_config::kStartButton);
    ASSERT_TRUE(waitFor([&] {
        const std::size_t sent = sentSinceMark().size();
        return sent >= 5 && sent % 2 == 1;
    }));
    tool.click(config(), res::page_config::kStopButton);
    // A read sent after the stop lines up behind every monitor send.
    tool.selectPage("通信设置");
    tool.click(tool.window().pageCom(), res::page_com::kReadButton);
    std::vector<Bytes> sent;
    ASSERT_TRUE(waitFor([&] {
        sent = sentSinceMark();
        return !sent.empty() && sent.back() == kReadOf1;
    }));
    sent.pop_back();
    ASSERT_EQ(sent.size() % 2, 1U) << "the stop came after another tick";
    for (std::size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i], i % 2 == 0 ? primaryValueRead(1) : kTemperatureQuery) << "send " << i;
    }

    // Stopped, the timer ticks on and sends nothing.
    mark = tool.requests().size();
    serveFor(3 * testWaits().monitorPeriod);
    EXPECT_THAT(sentSinceMark(), testing::IsEmpty());
    tool.selectPage("测量参数");
    tool.click(config(), res::page_config::kStartButton);
    // The bus may have heard a third by the time it is looked at.
    ASSERT_TRUE(waitForSends(2));
    const std::vector<Bytes> restarted = sentSinceMark();
    EXPECT_THAT(std::vector<Bytes>(restarted.begin(), restarted.begin() + 2),
                ElementsAre(kTemperatureQuery, primaryValueRead(1)));
}

// Until an instrument is chosen in the slave list, monitoring watches the
// target (1, where nothing answers). Choosing 9 makes it the monitored
// instrument and the target, and from then on only 9 is polled.
TEST_F(Polling, MonitoringShowsTheInstrumentChosenInTheSlaveList) {
    tool.selectPage("测量参数");
    tool.click(config(), res::page_config::kStartButton);
    ASSERT_TRUE(
        waitFor([&] { return testing::Value(sentSinceMark(), Contains(primaryValueRead(1))); }));
    EXPECT_EQ(monitoredText(), "");

    tool.choose(config().slaveList(), 1);
    const std::size_t chosen = tool.requests().size();
    EXPECT_EQ(tool.window().pageCom().addressList().currentText(), "9");
    ASSERT_TRUE(waitFor([&] {
        const auto values = shownSinceMark(9);
        return std::find(values.begin(), values.end(), monitoredText()) != values.end();
    }));
    const std::vector<Bytes> sent = since(tool.requests(), chosen);
    EXPECT_THAT(sent, Contains(kPollOf9));
    EXPECT_THAT(sent, Each(testing::AnyOf(kPollOf9, kTemperatureQuery)));
}

// Instruments as the field has them, watched by the monitor timer alone, then
// by both timers at once: each value is shown and refreshed, and none is ever
// emptied while its instrument answers in time.
struct FieldCase {
    std::string name;
    void (*fit)(Transmitter&);
    BusSetup setup;
};

void PrintTo(const FieldCase& field, std::ostream* os) {
    *os << field.name;
}

class FieldDevices : public testing::TestWithParam<FieldCase> {
  protected:
    static std::vector<Transmitter> fitted() {
        std::vector<Transmitter> transmitters{transmitterAt(5, 250.5F), transmitterAt(9, 17.25F)};
        for (Transmitter& transmitter : transmitters) {
            GetParam().fit(transmitter);
        }
        return transmitters;
    }

    // Whether `text` is a value the transmitter at `address` sent after its first `before`.
    bool sentSince(const QString& text, std::uint8_t address, std::size_t before) const {
        const std::vector<QString> sent = since(shownValuesOf(tool, address), before);
        return std::find(sent.begin(), sent.end(), text) != sent.end();
    }

    ToolOnBus tool{fitted(), testWaits(), GetParam().setup};
};

TEST_P(FieldDevices, EveryValueIsShownAndNoneEmptiedWhileItsInstrumentAnswers) {
    ASSERT_TRUE(tool.openPort());
    ASSERT_TRUE(tool.findThenAbort(2));
    CPageConfig& config = tool.window().pageConfig();
    ListView& busList = tool.window().pageExConf().busList();

    // A value cell or the monitored value that showed a value and then none.
    std::vector<std::string> emptied;
    std::map<int, bool> cellShowed;
    QObject context;
    QObject::connect(busList.model(), &QAbstractItemModel::dataChanged, &context,
                     [&](const QModelIndex& cell) {
                         const bool shows = !cell.data().toString().isEmpty();
                         if (cell.column() % 2 == 0 && cellShowed[cell.column()] && !shows) {
                             emptied.push_back("cell " + std::to_string(cell.column()));
                         }
                         cellShowed[cell.column()] = shows;
                     });
    QObject::connect(&config.primaryValue(), &QLineEdit::textChanged, &context,
                     [&](const QString& text) {
                         if (text.isEmpty()) {
                             emptied.emplace_back("monitored value");
                         }
                     });

    tool.selectPage("测量参数");
    tool.choose(config.slaveList(), 1);
    tool.click(config, res::page_config::kStartButton);
    std::size_t sentBy9 = tool.valuesSentBy(9).size();
    serveFor(8 * testWaits().monitorPeriod);  // four primary-value polls
    EXPECT_TRUE(waitFor([&] { return sentSince(config.primaryValue().text(), 9, sentBy9); }));
    EXPECT_GE(tool.valuesSentBy(9).size(), sentBy9 + 3);

    tool.selectPage("总线采集");
    const std::size_t sentBy5 = tool.valuesSentBy(5).size();
    sentBy9 = tool.valuesSentBy(9).size();
    serveFor(8 * testWaits().acquisitionPeriod);  // four rounds
    EXPECT_TRUE(waitFor([&] { return sentSince(busList.itemText(0, 2), 5, sentBy5); }));
    EXPECT_TRUE(waitFor([&] { return sentSince(busList.itemText(0, 4), 9, sentBy9); }));
    EXPECT_TRUE(waitFor([&] { return sentSince(config.primaryValue().text(), 9, sentBy9); }));
    EXPECT_GE(tool.valuesSentBy(5).size(), sentBy5 + 3);
    EXPECT_THAT(emptied, testing::IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Field, FieldDevices,
    testing::Values(
        FieldCase{"LatencyWithJitter",
                  [](Transmitter& t) {
                      t.latency = {std::chrono::milliseconds(40), std::chrono::milliseconds(250)};
                  },
                  {}},
        FieldCase{"AdapterBursts", [](Transmitter&) {}, {.bursts = std::chrono::milliseconds(16)}},
        FieldCase{"NoTemperatureQueryFramesCutBySilence",
                  [](Transmitter& t) {
                      t.knowsTemperatureQuery = false;
                      t.cutting = orvell::sim::FrameCutting::BySilenceAlone;
                  },
                  {}}),
    orvell::test::caseName<FieldCase>);

// A running search keeps both timers quiet; while it is paused they send.
struct TimerCase {
    std::string name;
    void (*begin)(ToolOnBus&);
    std::vector<Bytes> sentWhilePaused;
};

void PrintTo(const TimerCase& timer, std::ostream* os) {
    *os << timer.name;
}

void showBusPage(ToolOnBus& tool) {
    tool.selectPage("总线采集");
}

void startMonitoring(ToolOnBus& tool) {
    tool.selectPage("测量参数");
    tool.click(tool.window().pageConfig(), res::page_config::kStartButton);
}

bool isProbe(const Bytes& frame, int above) {
    return !frame.empty() && frame[0] > above && frame == primaryValueRead(frame[0]);
}

// The frames from the first probe of an address above `above` on.
std::vector<Bytes> probeRun(const std::vector<Bytes>& frames, int above) {
    const auto first = std::find_if(frames.begin(), frames.end(),
                                    [&](const Bytes& frame) { return isProbe(frame, above); });
    return {first, frames.end()};
}

bool consecutiveProbes(const std::vector<Bytes>& frames) {
    return !frames.empty() &&
           frames ==
               probes(frames.front()[0], frames.front()[0] + static_cast<int>(frames.size()) - 1);
}

class SearchAndTimers : public testing::TestWithParam<TimerCase> {
  protected:
    void SetUp() override { ASSERT_TRUE(tool.openPort()); }

    std::size_t probesAbove(int address) const { return probeRun(tool.requests(), address).size(); }

    // Transmitters 2 and 3, found early in a search.
    ToolOnBus tool{{transmitterAt(2), transmitterAt(3)}};
};

TEST_P(SearchAndTimers, RunningSearchSilencesTheTimerAndAPausedOneDoesNot) {
    CPageCOM& com = tool.window().pageCom();
    GetParam().begin(tool);
    tool.click(com, res::page_com::kSearchButton);
    // From the probe of 2 on, the search has found both before the pause.
    ASSERT_TRUE(waitFor([&] { return probesAbove(1) >= 7; }));
    tool.click(com, res::page_com::kSearchButton);
    EXPECT_TRUE(consecutiveProbes(probeRun(tool.requests(), 1)));

    const std::size_t paused = tool.requests().size();
    for (const Bytes& frame : GetParam().sentWhilePaused) {
        EXPECT_TRUE(waitFor(
            [&] { return testing::Value(since(tool.requests(), paused), Contains(frame)); }));
    }

    tool.click(com, res::page_com::kSearchButton);
    const std::size_t resumed = tool.requests().size();
    // Frames the timer sent before the click arrive before the first probe
    // that follows it.
    const auto run = [&] { return probeRun(since(tool.requests(), resumed), 8); };
    ASSERT_TRUE(waitFor([&] { return run().size() >= 7; }));
    EXPECT_TRUE(consecutiveProbes(run()));

    tool.click(com, res::page_com::kAbortButton);
    EXPECT_THAT(tool.boxes(), ElementsAre(Box{&tool.window(), "搜索到2个仪表，请查看下拉菜单。",
                                              kWorkerCaption}));
}

INSTANTIATE_TEST_SUITE_P(
    Timers, SearchAndTimers,
    testing::Values(
        TimerCase{"Acquisition", showBusPage, {primaryValueRead(2), primaryValueRead(3)}},
        // The search empties the slave list: the target is monitored.
        TimerCase{"Monitoring", startMonitoring, {kTemperatureQuery, primaryValueRead(1)}}),
    orvell::test::caseName<TimerCase>);

}  // namespace
}  // namespace e2e
