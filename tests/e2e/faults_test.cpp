// Faults on the line and in the instruments, against the program's real main
// window: noise, bad CRCs, cut replies, late replies, floods of garbage, and
// the adapter pulled out. Through all of them the program keeps serving its
// window, shows no value that did not come from a valid reply of the
// instrument it is shown for, and works again once the fault has cleared.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <QAbstractItemModel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTimer>

#include "app/orvell_modbus_config_dlg.h"
#include "pages/page_com.h"
#include "pages/page_config.h"
#include "pages/page_ex_conf.h"
#include "res/resource.h"
#include "serial/gateway_address.h"
#include "serial/gateway_connect.h"
#include "serial/socket_calls.h"
#include "tests/e2e/tool_on_bus.h"
#include "tests/modbus/case_name.h"
#include "win/combo_box.h"
#include "win/list_view.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;
using orvell::sim::Faults;
using testing::IsEmpty;

// Found in this order, they fill the bus table three to a row: 5 in column 2,
// 9 in column 4, 12 in column 6 of the first row, 20 in column 2 of the second.
constexpr std::array<std::uint8_t, 4> kFound{5, 9, 12, 20};
constexpr std::uint8_t kFaulty = 9;

// The value cell of a found instrument: row and column.
std::pair<int, int> valueCellOf(std::uint8_t address) {
    const auto position =
        static_cast<int>(std::find(kFound.begin(), kFound.end(), address) - kFound.begin());
    return {position / 3, position % 3 * 2 + 2};
}

// Every text the bus table's value cells and the monitored value have shown,
// recorded as it appears, so that a wrong value shown for a moment is caught.
class ShownTexts {
  public:
    explicit ShownTexts(const COrvellModbusConfigDlg& window) {
        QAbstractItemModel* table = window.pageExConf().busList().model();
        QObject::connect(table, &QAbstractItemModel::dataChanged, &context_,
                         [this](const QModelIndex& cell) {
                             const QString text = cell.data().toString();
                             if (cell.column() % 2 == 0 && !text.isEmpty()) {
                                 cells_[{cell.row(), cell.column()}].push_back(text);
                             }
                         });
        QObject::connect(&window.pageConfig().primaryValue(), &QLineEdit::textChanged, &context_,
                         [this](const QString& text) {
                             if (!text.isEmpty()) {
                                 monitored_.push_back(text);
                             }
                         });
    }

    const std::vector<QString>& cell(std::uint8_t address) { return cells_[valueCellOf(address)]; }
    const std::vector<QString>& monitored() const { return monitored_; }

  private:
    QObject context_;
    std::map<std::pair<int, int>, std::vector<QString>> cells_;
    std::vector<QString> monitored_;
};

// The texts of the values the transmitter at `address` has sent in valid replies.
std::vector<QString> sentBy(const ToolOnBus& tool, std::uint8_t address) {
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

bool contains(const std::vector<QString>& texts, const QString& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// Transmitters 5, 9 and 12, far apart in pressure, found by a search, and a
// record of every value shown from then on.
class FaultyBus : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(tool.openPort());
        ASSERT_TRUE(tool.findThenAbort(static_cast<int>(kFound.size())));
    }

    ListView& busList() const { return tool.window().pageExConf().busList(); }
    CPageConfig& config() const { return tool.window().pageConfig(); }

    // Every value shown so far came from a valid reply of its own instrument.
    void expectOnlySentValuesShown(std::uint8_t monitoredAddress = kFound[0]) {
        for (const std::uint8_t address : kFound) {
            const std::vector<QString> sent = sentBy(tool, address);
            for (const QString& text : shown.cell(address)) {
                EXPECT_TRUE(contains(sent, text))
                    << "the cell of " << int{address} << " showed " << text.toStdString()
                    << ", which that instrument never sent";
            }
        }
        const std::vector<QString> sent = sentBy(tool, monitoredAddress);
        for (const QString& text : shown.monitored()) {
            EXPECT_TRUE(contains(sent, text))
                << "the monitored value showed " << text.toStdString() << ", which "
                << int{monitoredAddress} << " never sent";
        }
    }

    // Waits until the cell of `address` shows a value sent after `sentBefore` values.
    bool cellShowsANewValue(std::uint8_t address, std::size_t sentBefore) {
        return waitFor([&] {
            const std::vector<QString> sent = sentBy(tool, address);
            const auto [row, column] = valueCellOf(address);
            return sent.size() > sentBefore &&
                   std::find(sent.begin() + static_cast<std::ptrdiff_t>(sentBefore), sent.end(),
                             busList().itemText(row, column)) != sent.end();
        });
    }

    // Waits until every found instrument's cell shows a value it sent from now on.
    bool allCellsRefresh() {
        std::map<std::uint8_t, std::size_t> before;
        for (const std::uint8_t address : kFound) {
            before[address] = sentBy(tool, address).size();
        }
        return std::all_of(kFound.begin(), kFound.end(), [&](std::uint8_t address) {
            return cellShowsANewValue(address, before[address]);
        });
    }

    std::size_t requestsTo(std::uint8_t address) const {
        const Bytes poll = primaryValueRead(address);
        const std::vector<Bytes> sent = tool.requests();
        return static_cast<std::size_t>(std::count(sent.begin(), sent.end(), poll));
    }

    // Waits until the monitored value shows a value `address` sent after `sentBefore` values.
    bool monitoredShowsANewValue(std::uint8_t address, std::size_t sentBefore) {
        return waitFor([&] {
            const std::vector<QString> sent = sentBy(tool, address);
            return sent.size() > sentBefore &&
                   std::find(sent.begin() + static_cast<std::ptrdiff_t>(sentBefore), sent.end(),
                             config().primaryValue().text()) != sent.end();
        });
    }

    // Chooses the found instrument at `position` in the slave list and starts monitoring it.
    void monitor(int position) {
        tool.selectPage("测量参数");
        tool.choose(config().slaveList(), position);
        tool.click(config(), res::page_config::kStartButton);
    }

    ToolOnBus tool{{transmitterAt(5, 250.5F), transmitterAt(9, 17.25F), transmitterAt(12, 3.5F),
                    transmitterAt(20, 61.0F)}};
    ShownTexts shown{tool.window()};
};

// A fault of one instrument while the program polls it.
struct InstrumentFault {
    std::string name;
    Faults faults;
    // Whether its values still get through while the fault lasts.
    bool throughAcquisition = false;
    bool throughMonitoring = false;
};

void PrintTo(const InstrumentFault& fault, std::ostream* os) {
    *os << fault.name;
}

class InstrumentFaults : public FaultyBus, public testing::WithParamInterface<InstrumentFault> {};

// The bus acquisition polls the four in turn, a round at a time; 9 shows only
// what it sent, and nothing while it sends nothing valid in time.
TEST_P(InstrumentFaults, AcquisitionShowsOnlyValidValuesAndRecovers) {
    tool.bus().setFaults(kFaulty, GetParam().faults);
    tool.selectPage("总线采集");
    const std::size_t pollsBefore = requestsTo(kFaulty);
    ASSERT_TRUE(waitFor([&] { return requestsTo(kFaulty) >= pollsBefore + 3; }));
    if (GetParam().throughAcquisition) {
        EXPECT_THAT(shown.cell(kFaulty), testing::Not(IsEmpty()));
    } else {
        EXPECT_THAT(shown.cell(kFaulty), IsEmpty());
    }

    tool.bus().setFaults(kFaulty, {});
    EXPECT_TRUE(allCellsRefresh());
    expectOnlySentValuesShown();
}

// Monitoring polls the instrument chosen in the slave list, 5, and asks for
// the compensation temperature in between.
TEST_P(InstrumentFaults, MonitoringShowsOnlyValidValuesAndRecovers) {
    constexpr std::uint8_t kMonitored = kFound[0];
    tool.bus().setFaults(kMonitored, GetParam().faults);
    monitor(0);
    const std::size_t pollsBefore = requestsTo(kMonitored);
    ASSERT_TRUE(waitFor([&] { return requestsTo(kMonitored) >= pollsBefore + 4; }));
    if (GetParam().throughMonitoring) {
        EXPECT_THAT(shown.monitored(), testing::Not(IsEmpty()));
    } else {
        EXPECT_THAT(shown.monitored(), IsEmpty());
    }

    tool.bus().setFaults(kMonitored, {});
    EXPECT_TRUE(monitoredShowsANewValue(kMonitored, sentBy(tool, kMonitored).size()));
    expectOnlySentValuesShown(kMonitored);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, InstrumentFaults,
    testing::Values(InstrumentFault{"NoiseBeforeEachReply", {.noiseBytes = 6}, true, true},
                    InstrumentFault{"BadCrc", {.badCrc = true}},
                    InstrumentFault{"TruncatedReply", {.shortByteCount = 2}},
                    // Later than the next request: while the bus table is
                    // polled (every 600 ms), the next tick has moved on to the
                    // next instrument by then; while monitoring (a send every
                    // 500 ms), it lands behind the temperature query, whose
                    // reply is not a value, and 200 ms before the next poll.
                    InstrumentFault{"LateReply", {.delay = 800ms}}),
    orvell::test::caseName<InstrumentFault>);

// Both timers at once: the bus table is polled while the second instrument is
// monitored, so their requests and replies interleave, and replies land while
// the other timer's request is pending. Every value is shown only for the
// instrument that sent it, and the monitored instrument stays the one chosen
// however often the bus page is shown again (each visit restarts the bus
// acquisition at the first instrument).
TEST_F(FaultyBus, BothTimersShowEachValueOnlyWhereItBelongs) {
    constexpr std::uint8_t kMonitored = kFound[1];
    monitor(1);
    for (int visit = 0; visit < 4; ++visit) {
        tool.selectPage("总线采集");
        const std::size_t monitoredBefore = sentBy(tool, kMonitored).size();
        ASSERT_TRUE(allCellsRefresh());
        EXPECT_TRUE(monitoredShowsANewValue(kMonitored, monitoredBefore));
        tool.selectPage("测量参数");
    }
    expectOnlySentValuesShown(kMonitored);
    EXPECT_THAT(tool.boxes(), IsEmpty());
}

// A silent instrument among four: every instrument is still asked once a
// round in list order, and the others show a new value each round; its own
// cell empties at the tick after its third unanswered poll, and shows its
// value again once it answers.
TEST_F(FaultyBus, SilentInstrumentIsPassedOverAndShownEmptyUntilItAnswers) {
    const std::pair<int, int> cell = valueCellOf(kFaulty);
    tool.selectPage("总线采集");
    ASSERT_TRUE(allCellsRefresh());
    // Just after the instrument behind it was asked: its own poll is a round away.
    ASSERT_TRUE(waitFor([&] { return tool.requests().back() == primaryValueRead(kFound[2]); }));
    tool.bus().setFaults(kFaulty, {.silent = true});
    const std::size_t sentBefore = tool.requests().size();
    const std::size_t pollsBefore = requestsTo(kFaulty);
    std::optional<std::size_t> missedWhenEmptied;
    QObject context;
    QObject::connect(busList().model(), &QAbstractItemModel::dataChanged, &context,
                     [&](const QModelIndex& changed) {
                         if (std::pair(changed.row(), changed.column()) == cell &&
                             changed.data().toString().isEmpty() && !missedWhenEmptied) {
                             missedWhenEmptied = requestsTo(kFaulty) - pollsBefore;
                         }
                     });

    for (std::size_t round = 1; round <= 3; ++round) {
        std::map<std::uint8_t, std::size_t> sentByOthers;
        for (const std::uint8_t address : kFound) {
            sentByOthers[address] = sentBy(tool, address).size();
        }
        ASSERT_TRUE(waitFor([&] { return requestsTo(kFaulty) >= pollsBefore + round; }));
        for (const std::uint8_t address : kFound) {
            if (address != kFaulty) {
                EXPECT_TRUE(cellShowsANewValue(address, sentByOthers[address]))
                    << int{address} << " in round " << round;
            }
        }
    }
    ASSERT_TRUE(waitFor([&] { return missedWhenEmptied.has_value(); }));
    EXPECT_EQ(*missedWhenEmptied, 3U);
    EXPECT_EQ(busList().itemText(cell.first, cell.second), "");
    const std::vector<Bytes> polls = since(tool.requests(), sentBefore);
    for (std::size_t i = 0; i < polls.size(); ++i) {
        EXPECT_EQ(polls[i], primaryValueRead(kFound[(3 + i) % kFound.size()])) << "poll " << i;
    }

    tool.bus().setFaults(kFaulty, {});
    EXPECT_TRUE(cellShowsANewValue(kFaulty, sentBy(tool, kFaulty).size()));
    expectOnlySentValuesShown();
}

// The monitored instrument falls silent: its value stays while it may still
// answer, is emptied once its third poll in a row has gone unanswered, and is
// back with its first answer.
TEST_F(FaultyBus, MonitoredInstrumentGoneSilentIsShownEmptyUntilItAnswers) {
    constexpr std::uint8_t kMonitored = kFound[1];
    monitor(1);
    // Just after a value: the temperature query comes before the next poll. A second value
    // comes after a query it answered, as these transmitters do (one silent before it ever
    // answered the query is told from one that does not know it a poll later: poll_tick.h).
    ASSERT_TRUE(monitoredShowsANewValue(kMonitored, sentBy(tool, kMonitored).size()));
    ASSERT_TRUE(monitoredShowsANewValue(kMonitored, sentBy(tool, kMonitored).size()));
    tool.bus().setFaults(kMonitored, {.silent = true});
    const std::size_t pollsBefore = requestsTo(kMonitored);
    std::optional<std::size_t> missedWhenEmptied;
    QObject context;
    QObject::connect(&config().primaryValue(), &QLineEdit::textChanged, &context,
                     [&](const QString& text) {
                         if (text.isEmpty() && !missedWhenEmptied) {
                             missedWhenEmptied = requestsTo(kMonitored) - pollsBefore;
                         }
                     });
    ASSERT_TRUE(waitFor([&] { return missedWhenEmptied.has_value(); }));
    EXPECT_EQ(*missedWhenEmptied, 3U);

    tool.bus().setFaults(kMonitored, {});
    EXPECT_TRUE(monitoredShowsANewValue(kMonitored, sentBy(tool, kMonitored).size()));
    expectOnlySentValuesShown(kMonitored);
}

// Noise that begins like the longest read reply of the monitored instrument
// (5 03 FA ...) and then stops: the monitored value is back with the first
// poll after it, not once 255 bytes have piled up behind it.
TEST_F(FaultyBus, NoiseLikeALongReplyThenTheValueIsBackAtTheNextPoll) {
    constexpr std::uint8_t kMonitored = kFound[0];
    monitor(0);
    ASSERT_TRUE(monitoredShowsANewValue(kMonitored, sentBy(tool, kMonitored).size()));
    Bytes noise{kMonitored, 0x03, 0xFA};
    noise.resize(100, 0x00);
    for (int burst = 0; burst < 3; ++burst) {
        const std::size_t sentBefore = sentBy(tool, kMonitored).size();
        const std::size_t pollsBefore = requestsTo(kMonitored);
        tool.bus().inject(noise);
        ASSERT_TRUE(monitoredShowsANewValue(kMonitored, sentBefore));
        // The poll right after the noise, or the one after it when the noise
        // landed just ahead of a reply.
        EXPECT_LE(requestsTo(kMonitored), pollsBefore + 2) << "burst " << burst;
    }
    expectOnlySentValuesShown(kMonitored);
}

// Kilobytes of garbage overrun the receive ring; the polls go on through it.
TEST_F(FaultyBus, FloodOfGarbageDuringAcquisition) {
    tool.selectPage("总线采集");
    ASSERT_TRUE(allCellsRefresh());
    tool.bus().flood(4096);
    serveFor(2s);
    EXPECT_TRUE(allCellsRefresh());
    expectOnlySentValuesShown();
}

// A few bytes of noise on the line every so often, between the frames and in them.
TEST_F(FaultyBus, NoiseBetweenFramesDuringAcquisition) {
    tool.selectPage("总线采集");
    QTimer noise;
    QObject::connect(&noise, &QTimer::timeout, [&] { tool.bus().flood(3); });
    noise.start(170);
    serveFor(6s);
    noise.stop();
    EXPECT_TRUE(allCellsRefresh());
    expectOnlySentValuesShown();
}

// The adapter pulled out (behind a gateway: the gateway restarting) while both
// timers run: the window says so once, the values empty as their instruments
// miss their polls, and the port opened again brings them back. A second loss
// is said again.
TEST_F(FaultyBus, AdapterPulledWhileBothTimersRunIsSaidOnceAndTheValuesEmpty) {
    constexpr std::uint8_t kMonitored = kFound[1];
    const Box lineLost{&tool.window(), "串口连接已断开，请检查后重新打开！", "RS485智能仪表"};
    monitor(1);
    tool.selectPage("总线采集");
    ASSERT_TRUE(allCellsRefresh());
    ASSERT_TRUE(monitoredShowsANewValue(kMonitored, sentBy(tool, kMonitored).size()));

    tool.bus().pullAdapter();
    ASSERT_TRUE(waitFor([&] {
        return config().primaryValue().text().isEmpty() &&
               std::all_of(kFound.begin(), kFound.end(), [&](std::uint8_t address) {
                   const auto [row, column] = valueCellOf(address);
                   return busList().itemText(row, column).isEmpty();
               });
    }));
    EXPECT_THAT(tool.boxes(), testing::ElementsAre(lineLost));

    tool.bus().plugAdapter();
    ASSERT_TRUE(tool.openPort());
    EXPECT_TRUE(allCellsRefresh());
    EXPECT_TRUE(monitoredShowsANewValue(kMonitored, sentBy(tool, kMonitored).size()));
    expectOnlySentValuesShown(kMonitored);

    tool.bus().pullAdapter();
    ASSERT_TRUE(waitFor([&] { return !tool.boxes().empty(); }));
    serveFor(2 * testWaits().acquisitionPeriod);
    EXPECT_THAT(tool.boxes(), testing::ElementsAre(lineLost));
}

// Behind a gateway that serves the newest master: another master connects and
// the gateway drops the window's connection. The window says so once, the
// values empty, and "打开" takes the gateway back.
TEST(GatewayDropsTheWindow, ForAnotherMasterIsSaidOnceAndOpeningTakesTheGatewayBack) {
    ToolOnBus tool({transmitterAt(3, 42.0F), transmitterAt(4, 7.0F)}, testWaits(),
                   {.gateway = orvell::sim::BusyPolicy::Replace});
    ASSERT_TRUE(tool.openPort());
    ASSERT_TRUE(tool.findThenAbort(2));
    tool.selectPage("总线采集");
    ListView& busList = tool.window().pageExConf().busList();
    const auto cellsShow = [&](bool values) {
        return busList.itemText(0, 2).isEmpty() != values &&
               busList.itemText(0, 4).isEmpty() != values;
    };
    ASSERT_TRUE(waitFor([&] { return cellsShow(true); }));

    const orvell::GatewayEntry entry = orvell::parseGatewayAddress(tool.bus().device());
    ASSERT_TRUE(entry.address);
    orvell::GatewayAttempt attempt(*entry.address,
                                   orvell::GatewayAttempt::Clock::now() + std::chrono::seconds(5));
    const orvell::GatewayConnection other = attempt.wait();
    ASSERT_GE(other.fd, 0) << other.problem;
    ASSERT_TRUE(waitFor([&] { return cellsShow(false); }));
    EXPECT_THAT(tool.boxes(),
                testing::ElementsAre(
                    Box{&tool.window(), "串口连接已断开，请检查后重新打开！", "RS485智能仪表"}));

    ASSERT_TRUE(tool.openPort());
    EXPECT_TRUE(waitFor([&] { return cellsShow(true); }));
    orvell::closeSocket(other.fd);
}

// A search from scratch, with the adapter pulled out part-way.
TEST(AdapterPulled, DuringASearchThenPortReopenedAndSearchedAgain) {
    ToolOnBus tool({transmitterAt(3)});
    ASSERT_TRUE(tool.openPort());
    CPageCOM& com = tool.window().pageCom();
    tool.click(com, res::page_com::kSearchButton);
    ASSERT_TRUE(waitFor([&] { return com.addressList().count() == 1; }));
    tool.bus().pullAdapter();
    serveFor(3 * testWaits().searchStep);
    tool.click(com, res::page_com::kAbortButton);
    EXPECT_THAT(tool.boxes(),
                testing::ElementsAre(
                    Box{&tool.window(), "串口连接已断开，请检查后重新打开！", "RS485智能仪表"},
                    Box{&tool.window(), "搜索到1个仪表，请查看下拉菜单。", kWorkerCaption}));
    tool.forgetBoxes();

    tool.bus().plugAdapter();
    ASSERT_TRUE(tool.openPort());
    // The instrument is found again over the new line.
    EXPECT_TRUE(tool.findThenAbort(1));
    EXPECT_EQ(entries(com.addressList()), std::vector<std::string>{"3"});
}

// Closing the program in each faulty state: the window ends, the worker and
// the port stop, and nothing hangs (the test's time limit catches a hang).
struct FaultyState {
    std::string name;
    void (*enter)(ToolOnBus&);
};

void PrintTo(const FaultyState& state, std::ostream* os) {
    *os << state.name;
}

class ClosingInFaultyState : public testing::TestWithParam<FaultyState> {};

TEST_P(ClosingInFaultyState, EndsTheWindowAndTheWorker) {
    ToolOnBus tool({transmitterAt(3, 42.0F), transmitterAt(4, 7.0F)});
    ASSERT_TRUE(tool.openPort());
    QSignalSpy finished(&tool.window(), &QDialog::finished);
    GetParam().enter(tool);
    serveFor(1s);

    tool.window().close();
    ASSERT_TRUE(waitFor([&] { return finished.count() == 1; }));
    EXPECT_FALSE(tool.window().isVisible());
    // As the program does once its dialog has ended. Once what was sent
    // before has landed, nothing follows.
    tool.destroyWindow();
    serveFor(testWaits().searchStep);
    const std::size_t sent = tool.requests().size();
    serveFor(3 * testWaits().searchStep);
    EXPECT_EQ(tool.requests().size(), sent);
}

void searching(ToolOnBus& tool) {
    tool.click(tool.window().pageCom(), res::page_com::kSearchButton);
}

void acquiring(ToolOnBus& tool) {
    ASSERT_TRUE(tool.findThenAbort(2));
    tool.selectPage("总线采集");
}

INSTANTIATE_TEST_SUITE_P(States, ClosingInFaultyState,
                         testing::Values(FaultyState{"SearchWithAdapterPulled",
                                                     [](ToolOnBus& tool) {
                                                         searching(tool);
                                                         serveFor(2 * testWaits().searchStep);
                                                         tool.bus().pullAdapter();
                                                     }},
                                         FaultyState{"AcquisitionWithAdapterPulled",
                                                     [](ToolOnBus& tool) {
                                                         acquiring(tool);
                                                         tool.bus().pullAdapter();
                                                     }},
                                         FaultyState{"SearchDuringAFlood",
                                                     [](ToolOnBus& tool) {
                                                         searching(tool);
                                                         tool.bus().flood(8192);
                                                     }},
                                         FaultyState{"AcquisitionWithALateReplyOutstanding",
                                                     [](ToolOnBus& tool) {
                                                         acquiring(tool);
                                                         tool.bus().setFaults(4, {.delay = 1500ms});
                                                     }},
                                         FaultyState{"AcquisitionWithBadReplies",
                                                     [](ToolOnBus& tool) {
                                                         acquiring(tool);
                                                         tool.bus().setFaults(
                                                             3, {.badCrc = true, .noiseBytes = 9});
                                                     }}),
                         orvell::test::caseName<FaultyState>);

}  // namespace
}  // namespace e2e
