#include "app/port_selection.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <QStringList>
#include <QWidget>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "lock_files.h"
#include "loopback_gateways.h"
#include "pseudo_terminal.h"
#include "seam_comm.h"
#include "state/operating_state.h"
#include "test_port_folder.h"
#include "wait_until.h"
#include "win/combo_box.h"
#include "win/message_box.h"

namespace {

struct Box {
    QWidget* owner;
    QString text;
    QString caption;
    bool operator==(const Box&) const = default;
};

void PrintTo(const Box& box, std::ostream* os) {
    *os << "{" << box.text.toStdString() << " | " << box.caption.toStdString() << "}";
}

const QString kOpened = "串口打开成功！";
const QString kNotOpened = "串口打开失败！";
const QString kOpenCaption = "RS485智能仪表";
const QString kOpenedWithoutTemperature =
    "串口打开成功！\nModbus TCP网关不能传送补偿温度查询，本次不查询温度。";

// The group of port controls on a window of its own, with a port folder of
// pseudo-terminals and every message box recorded instead of shown.
class PortSelectionTest : public testing::Test {
  public:
    void SetUp() override {
        const char* bauds[] = {"1200", "2400", "4800", "9600", "19200", "57600", "115200"};
        for (int i = 0; i < 7; ++i) {
            baudList.insertString(i, bauds[i]);
        }
        baudList.setCurSel(3);
        parityList.insertString(0, "无校验");
        parityList.insertString(1, "奇校验");
        parityList.insertString(2, "偶校验");
        parityList.setCurSel(0);
        previous = setMessageBoxFunction(
            [this](QWidget* boxOwner, const QString& text, const QString& caption) {
                boxes.push_back({boxOwner, text, caption});
            });
    }

    void TearDown() override { setMessageBoxFunction(previous); }

    // A live pseudo-terminal behind COMn.
    PseudoTerminal& plugIn(int number) {
        ptys.push_back(std::make_unique<PseudoTerminal>());
        folder.link(number, ptys.back()->slavePath());
        return *ptys.back();
    }

    QStringList listed() const {
        QStringList texts;
        for (int i = 0; i < portList.getCount(); ++i) {
            texts << portList.itemText(i);
        }
        return texts;
    }

    void choose(int baudPosition, int parityPosition) {
        baudList.setCurSel(baudPosition);
        parityList.setCurSel(parityPosition);
    }

    TestPortFolder folder;
    std::vector<std::unique_ptr<PseudoTerminal>> ptys;
    QWidget owner;
    ComboBox portList;
    ComboBox baudList;
    ComboBox parityList;
    SeamComm comm;
    CnComm otherProgram;  // stands for another program that holds a port
    orvell::OperatingState state;
    PortSelection selection{&owner, portList, baudList, parityList, comm, state};
    std::vector<Box> boxes;
    MessageBoxFn previous;
};

TEST_F(PortSelectionTest, ProbeListsThePortsThatOpenWithTheHighestSelected) {
    plugIn(1);
    folder.linkToNothing(2);
    plugIn(3);
    plugIn(4);
    otherProgram.SetPort(4);
    ASSERT_TRUE(otherProgram.Open());

    selection.onDropDown();

    EXPECT_EQ(listed(), (QStringList{"COM1", "COM3"}));
    EXPECT_EQ(portList.getCurSel(), 1);
    EXPECT_EQ(state.portCount, 2);
    EXPECT_EQ(state.portNumbers[0], 1);
    EXPECT_EQ(state.portNumbers[1], 3);
    // The probe let go of every port it tried.
    CnComm after;
    after.SetPort(3);
    EXPECT_TRUE(after.Open());
}

TEST_F(PortSelectionTest, ProbeLeavesOutPortsWhoseLockFileNamesALiveProcess) {
    plugIn(1);
    const PseudoTerminal& live = plugIn(2);
    const PseudoTerminal& stale = plugIn(3);
    writeLockFile(lockFileOf(folder, live), lockText(getppid()));
    writeLockFile(lockFileOf(folder, stale), lockText(pidOfNoProcess()));

    selection.onDropDown();

    EXPECT_EQ(listed(), (QStringList{"COM1", "COM3"}));
    // The probe only reads lock files; the open replaces a stale one.
    EXPECT_EQ(lockFileText(lockFileOf(folder, stale)), lockText(pidOfNoProcess()));
    EXPECT_FALSE(std::filesystem::exists(lockFileOf(folder, *ptys[0])));
}

// Another program holds the port with a plain open: no lock file, no flock.
// It cannot be told from a free port, but the probe must leave it as it was.
TEST_F(PortSelectionTest, ProbeDisturbsNothingOnAPortAnotherProgramHoldsWithoutLocks) {
    PseudoTerminal& device = plugIn(1);
    const int plainOpener =
        open(device.slavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(plainOpener, 0);
    termios raw{};
    ASSERT_EQ(tcgetattr(plainOpener, &raw), 0);
    cfmakeraw(&raw);
    ASSERT_EQ(tcsetattr(plainOpener, TCSANOW, &raw), 0);
    const auto waitingFor = [plainOpener] {
        int count = 0;
        return ioctl(plainOpener, FIONREAD, &count) == 0 ? count : -1;
    };
    // Bytes on their way in both directions, not yet taken at either end.
    const std::vector<std::uint8_t> toProgram{0x01, 0x03, 0x04};
    const std::vector<std::uint8_t> fromProgram{0x11, 0x06, 0x00, 0x02};
    device.send(toProgram);
    ASSERT_EQ(write(plainOpener, fromProgram.data(), fromProgram.size()),
              static_cast<ssize_t>(fromProgram.size()));
    ASSERT_TRUE(waitUntil([&] { return waitingFor() == static_cast<int>(toProgram.size()); }));
    ASSERT_TRUE(waitUntil([&] { return device.pending() == fromProgram.size(); }));
    const termios lineBefore = device.line();

    selection.onDropDown();

    EXPECT_EQ(listed(), QStringList{"COM1"});
    std::vector<std::uint8_t> received(16);
    const ssize_t count = read(plainOpener, received.data(), received.size());
    received.resize(count > 0 ? static_cast<std::size_t>(count) : 0);
    EXPECT_EQ(received, toProgram);
    EXPECT_EQ(device.receive(fromProgram.size()), fromProgram);
    const termios lineAfter = device.line();
    EXPECT_EQ(std::memcmp(&lineBefore, &lineAfter, sizeof(termios)), 0);
    int exclusive = -1;
    ASSERT_EQ(ioctl(plainOpener, TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 0);
    close(plainOpener);
}

TEST_F(PortSelectionTest, ProbeLeavesOutAPortAnplainOpenerMadeExclusive) {
    PseudoTerminal& device = plugIn(1);
    plugIn(2);
    const int plainOpener = open(device.slavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(plainOpener, 0);
    ASSERT_EQ(ioctl(plainOpener, TIOCEXCL), 0);

    selection.onDropDown();

    EXPECT_EQ(listed(), QStringList{"COM2"});
    close(plainOpener);
}

TEST_F(PortSelectionTest, ProbeThatFindsNothingLeavesTheListUsableForTheNextOne) {
    plugIn(1);
    selection.onDropDown();
    ASSERT_EQ(listed(), QStringList{"COM1"});

    folder.linkToNothing(1);
    selection.onDropDown();
    EXPECT_TRUE(listed().isEmpty());
    EXPECT_EQ(state.portCount, 0);
    EXPECT_TRUE(portList.isEnabled());

    plugIn(2);  // the adapter plugged in later
    selection.onDropDown();
    EXPECT_EQ(listed(), QStringList{"COM2"});
    EXPECT_EQ(portList.getCurSel(), 0);
    EXPECT_EQ(state.portNumbers[0], 2);
}

// Gateways and adapters listed together in port order; a gateway is opened
// like an adapter, nothing is applied to its line, and the record reads back
// the choice.
TEST_F(PortSelectionTest, GatewaysAreListedAndOpenedAmongTheAdapters) {
    const LiveGateway live;
    const RefusingGateway refusing;
    plugIn(1);
    folder.write(2, live.entry() + "\n");
    folder.write(3, refusing.entry() + "\n");
    folder.write(4, "garbage\n");

    selection.onDropDown();
    ASSERT_EQ(listed(), (QStringList{"COM1", "COM2"}));
    choose(6, 2);
    selection.onOpenClicked();

    EXPECT_EQ(boxes, (std::vector<Box>{{&owner, kOpened, kOpenCaption}}));
    EXPECT_EQ(comm.GetPort(), 2);
    EXPECT_TRUE(live.accept().valid());
    EXPECT_TRUE(comm.applied.empty());
    LineSettings settings;
    ASSERT_TRUE(comm.GetState(settings));
    EXPECT_EQ(settings.baudRate, 115200U);
    EXPECT_EQ(settings.parity, 2);
}

// The drop-down with one live gateway, one refused, and two whose backlog is
// full, measured and printed; the time is not checked here (gateway_probe_test
// bounds it). The two that have not answered within the budget are offered, as
// a slow gateway would be; the refused one is not.
TEST_F(PortSelectionTest, DropDownOffersTheLiveAndTheUnansweredGatewaysNotTheRefused) {
    const LiveGateway live;
    const RefusingGateway refusing;
    const HangingGateway hanging1;
    const HangingGateway hanging2;
    folder.write(1, refusing.entry() + "\n");
    folder.write(2, hanging1.entry() + "\n");
    folder.write(3, hanging2.entry() + "\n");
    folder.write(4, live.entry() + "\n");

    std::vector<double> milliseconds;
    for (int round = 0; round < 5; ++round) {
        const auto start = std::chrono::steady_clock::now();
        selection.onDropDown();
        milliseconds.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
        EXPECT_EQ(listed(), (QStringList{"COM2", "COM3", "COM4"}));
    }
    std::sort(milliseconds.begin(), milliseconds.end());
    std::printf(
        "drop-down with 1 live, 1 refused and 2 unanswered gateways: min %.1f ms, median %.1f ms, "
        "max %.1f ms\n",
        milliseconds.front(), milliseconds[2], milliseconds.back());
    RecordProperty("median_ms", static_cast<int>(milliseconds[2]));
}

// A gateway that takes longer to accept than the drop-down waits (a VPN, a
// cellular router) is offered all the same, and the open button, which waits
// longer, reaches it.
TEST_F(PortSelectionTest, GatewayThatAcceptsLateIsOfferedAndOpens) {
    const SlowGateway slow(std::chrono::milliseconds(600));
    folder.write(1, slow.entry() + "\n");

    selection.onDropDown();
    ASSERT_EQ(listed(), QStringList{"COM1"});
    selection.onOpenClicked();

    EXPECT_EQ(boxes, (std::vector<Box>{{&owner, kOpened, kOpenCaption}}));
    EXPECT_TRUE(comm.IsOpen());
}

// The drop-down while the window holds a gateway open offers it without a
// second connection, which a serial server serving one client would refuse or
// answer by dropping the window's own.
TEST_F(PortSelectionTest, DropDownLeavesTheGatewayTheWindowHoldsAlone) {
    const LiveGateway live;
    folder.write(1, live.entry() + "\n");
    selection.onDropDown();
    ASSERT_TRUE(live.accept().valid());  // the probe's
    selection.onOpenClicked();
    ASSERT_TRUE(live.accept().valid());  // the window's

    selection.onDropDown();

    EXPECT_EQ(listed(), QStringList{"COM1"});
    EXPECT_FALSE(live.accept(std::chrono::milliseconds(300)).valid());
    EXPECT_TRUE(comm.IsOpen());
}

// A Modbus TCP gateway's entry is offered by the same rules as a transparent one's; opened, it
// says once that the temperature is not asked, and the drop-down leaves it alone, under
// whichever mode another entry names it.
TEST_F(PortSelectionTest, ModbusTcpGatewayIsOfferedOpenedAndThenLeftAlone) {
    const LiveGateway live;
    const RefusingGateway refusing;
    const std::string address = live.entry().substr(std::string("tcp://").size());
    folder.write(2, "mbtcp://" + address + "\n");
    folder.write(3, "mbtcp://" + refusing.entry().substr(std::string("tcp://").size()) + "\n");
    selection.onDropDown();
    ASSERT_EQ(listed(), QStringList{"COM2"});
    ASSERT_TRUE(live.accept().valid());  // the probe's

    selection.onOpenClicked();
    EXPECT_EQ(boxes, (std::vector<Box>{{&owner, kOpenedWithoutTemperature, kOpenCaption}}));
    ASSERT_TRUE(live.accept().valid());  // the window's
    EXPECT_TRUE(comm.IsModbusTcp());

    folder.write(4, live.entry() + "\n");
    selection.onDropDown();
    EXPECT_EQ(listed(), (QStringList{"COM2", "COM4"}));
    EXPECT_FALSE(live.accept(std::chrono::milliseconds(300)).valid());
}

TEST_F(PortSelectionTest, ProbeListsEveryPortFromCom1ToCom20) {
    QStringList expected;
    for (int number = 1; number <= 21; ++number) {
        plugIn(number);
        if (number <= 20) {
            expected << QString("COM%1").arg(number);
        }
    }
    selection.onDropDown();
    EXPECT_EQ(listed(), expected);
    ASSERT_EQ(state.portCount, 20);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(state.portNumbers[i], i + 1);
    }
    EXPECT_EQ(portList.getCurSel(), 19);
}

struct LineChoice {
    const char* name;
    int baudPosition;
    int parityPosition;
    speed_t speed;
    tcflag_t parityFlags;
};

void PrintTo(const LineChoice& c, std::ostream* os) {
    *os << c.name;
}

class OpenWithLine : public PortSelectionTest, public testing::WithParamInterface<LineChoice> {};

TEST_P(OpenWithLine, ReportsSuccessThenAppliesTheChosenLine) {
    const LineChoice c = GetParam();
    PseudoTerminal& device = plugIn(3);
    selection.onDropDown();
    choose(c.baudPosition, c.parityPosition);

    selection.onOpenClicked();

    EXPECT_EQ(boxes, (std::vector<Box>{{&owner, kOpened, kOpenCaption}}));
    EXPECT_TRUE(comm.IsOpen());
    EXPECT_EQ(comm.GetPort(), 3);
    ASSERT_EQ(comm.applied.size(), 1U);
    const termios& sent = comm.applied.back();
    EXPECT_EQ(sent.c_cflag & (PARENB | PARODD), c.parityFlags);
    EXPECT_EQ(sent.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(sent.c_cflag & CSTOPB, 0U);
    // Read back from the device (a pseudo-terminal shows no parity enable).
    const termios line = device.line();
    EXPECT_EQ(cfgetospeed(&line), c.speed);
    EXPECT_EQ(line.c_cflag & PARODD, c.parityFlags & PARODD);
    EXPECT_EQ(line.c_cflag & CSTOPB, 0U);
}

INSTANTIATE_TEST_SUITE_P(Choices, OpenWithLine,
                         testing::Values(LineChoice{"B115200Even", 6, 2, B115200, PARENB},
                                         LineChoice{"B1200Odd", 0, 1, B1200, PARENB | PARODD},
                                         LineChoice{"B9600None", 3, 0, B9600, 0},
                                         LineChoice{"B57600Odd", 5, 1, B57600, PARENB | PARODD}),
                         [](const testing::TestParamInfo<LineChoice>& param) {
                             return std::string(param.param.name);
                         });

TEST_F(PortSelectionTest, ReopeningTheSamePortAppliesTheCurrentChoices) {
    PseudoTerminal& device = plugIn(2);
    selection.onDropDown();
    selection.onOpenClicked();
    choose(6, 2);

    selection.onOpenClicked();

    EXPECT_EQ(boxes,
              (std::vector<Box>{{&owner, kOpened, kOpenCaption}, {&owner, kOpened, kOpenCaption}}));
    const termios line = device.line();
    EXPECT_EQ(cfgetospeed(&line), static_cast<speed_t>(B115200));
    EXPECT_EQ(comm.applied.back().c_cflag & (PARENB | PARODD), static_cast<tcflag_t>(PARENB));
}

// The word that the line has gone, in the open button's style, only while
// the port it names is open and its line lost: not for another port, and not
// once the port has been opened again (the word came late).
TEST_F(PortSelectionTest, LostLineIsSaidWhileItIsTheOpenPortsLine) {
    PseudoTerminal& device = plugIn(2);
    selection.onDropDown();
    selection.onOpenClicked();
    boxes.clear();
    selection.onLineLost(2);
    EXPECT_TRUE(boxes.empty()) << "the line is still there";

    device.hangUp();
    ASSERT_TRUE(waitUntil([&] { return comm.IsLineLost(); }));
    selection.onLineLost(1);
    EXPECT_TRUE(boxes.empty()) << "another port";
    selection.onLineLost(2);
    EXPECT_EQ(boxes,
              (std::vector<Box>{{&owner, "串口连接已断开，请检查后重新打开！", kOpenCaption}}));

    plugIn(2);
    selection.onOpenClicked();
    boxes.clear();
    selection.onLineLost(2);
    EXPECT_TRUE(boxes.empty()) << "opened again";
}

TEST_F(PortSelectionTest, EmptyChoiceKeepsThePortsBaudRate) {
    PseudoTerminal& device = plugIn(2);
    selection.onDropDown();
    choose(4, 0);
    selection.onOpenClicked();
    choose(-1, -1);

    selection.onOpenClicked();

    const termios line = device.line();
    EXPECT_EQ(cfgetospeed(&line), static_cast<speed_t>(B19200));
    EXPECT_EQ(comm.applied.size(), 2U);
}

TEST_F(PortSelectionTest, SettingsFailureIsReportedWithTheSystemErrorNumber) {
    plugIn(1);
    selection.onDropDown();
    choose(6, 2);
    comm.refuseWith = EIO;

    selection.onOpenClicked();

    EXPECT_EQ(boxes, (std::vector<Box>{{&owner, kOpened, kOpenCaption},
                                       {&owner, "SetState(115200, 2, 8, 0), Fail. Code:5",
                                        "OrvellModbusConfig"}}));
    EXPECT_TRUE(comm.IsOpen());
}

// Each case readies the controls so that the click cannot open a port.
struct FailedOpen {
    const char* what;
    void (*prepare)(PortSelectionTest&);
};

void PrintTo(const FailedOpen& c, std::ostream* os) {
    *os << c.what;
}

class OpenFailure : public PortSelectionTest, public testing::WithParamInterface<FailedOpen> {};

TEST_P(OpenFailure, ReportsTheFailureAndNothingElse) {
    GetParam().prepare(*this);
    boxes.clear();
    comm.applied.clear();

    selection.onOpenClicked();

    EXPECT_EQ(boxes, (std::vector<Box>{{&owner, kNotOpened, kOpenCaption}}));
    EXPECT_FALSE(comm.IsOpen());
    EXPECT_TRUE(comm.applied.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OpenFailure,
    testing::Values(FailedOpen{"NoPortChosenYet",
                               [](PortSelectionTest& fixture) { fixture.plugIn(1); }},
                    FailedOpen{"DeviceGoneSinceTheProbe",
                               [](PortSelectionTest& fixture) {
                                   fixture.plugIn(1);
                                   fixture.selection.onDropDown();
                                   fixture.folder.linkToNothing(1);
                               }},
                    FailedOpen{"DeviceTakenSinceTheProbe",
                               [](PortSelectionTest& fixture) {
                                   fixture.plugIn(1);
                                   fixture.selection.onDropDown();
                                   fixture.otherProgram.SetPort(1);
                                   ASSERT_TRUE(fixture.otherProgram.Open());
                               }},
                    FailedOpen{"OpenPortThenChosenOneGone",
                               [](PortSelectionTest& fixture) {
                                   fixture.plugIn(1);
                                   fixture.plugIn(2);
                                   fixture.selection.onDropDown();
                                   fixture.selection.onOpenClicked();  // COM2
                                   ASSERT_TRUE(fixture.comm.IsOpen());
                                   fixture.folder.linkToNothing(2);
                               }}),
    [](const testing::TestParamInfo<FailedOpen>& param) { return std::string(param.param.what); });

}  // namespace
