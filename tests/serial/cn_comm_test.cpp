#include "serial/cn_comm.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "comm_steps.h"
#include "lock_files.h"
#include "pseudo_terminal.h"
#include "recording_target.h"
#include "seam_comm.h"
#include "test_port_folder.h"
#include "wait_until.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

// A port folder with pseudo-terminals linked in, and the port class under test.
class CnCommTest : public testing::Test {
  protected:
    // The line-lost notifications posted so far.
    std::vector<WindowMessage> linesLost() const {
        std::vector<WindowMessage> lost;
        for (const WindowMessage& message : window.messages()) {
            if (message.msg == kLineLostNotification) {
                lost.push_back(message);
            }
        }
        return lost;
    }

    TestPortFolder folder;
    PseudoTerminal pty;
    RecordingTarget window;
    SeamComm comm;
};

TEST_F(CnCommTest, PortNumberGivesTheDevicePath) {
    comm.SetPort(7);
    EXPECT_EQ(comm.GetPort(), 7);
    EXPECT_EQ(comm.GetPortName(), R"(\\.\COM7)");
}

TEST_F(CnCommTest, OpenTakesPortNumbersFromOneTo1024) {
    struct Case {
        int number;
        bool opens;
    };
    for (const Case c : {Case{1024, true}, Case{1025, false}, Case{0, false}, Case{-3, false}}) {
        folder.link(c.number, pty.slavePath());
        comm.SetPort(c.number);
        EXPECT_EQ(comm.Open(), c.opens) << c.number;
        EXPECT_EQ(comm.IsOpen(), c.opens) << c.number;
        if (!c.opens) {
            EXPECT_EQ(comm.LastError(), EINVAL) << c.number;
        }
        comm.Close();
    }
}

// A port may go by its device itself, past the port folder; a number given
// afterwards goes through the folder again.
TEST_F(CnCommTest, OpenTakesADevicePathInsteadOfANumber) {
    comm.SetPortName(pty.slavePath());
    EXPECT_EQ(comm.GetPort(), 0);
    EXPECT_TRUE(comm.Open());
    const Bytes request{1, 3, 0, 0, 0, 2, 0xC4, 0x0B};
    comm.Write(request.data(), request.size());
    EXPECT_EQ(pty.receive(request.size()), request);
    comm.Close();

    comm.SetPortName((folder.root() / "no-such-device").string());
    EXPECT_FALSE(comm.Open());
    EXPECT_EQ(comm.LastError(), ENOENT);
    comm.SetPort(0);
    EXPECT_FALSE(comm.Open());
    EXPECT_EQ(comm.LastError(), EINVAL) << "a number, out of range, whatever came before";
}

TEST_F(CnCommTest, OpenFailsForMissingOrUnusableDevices) {
    folder.link(1, pty.slavePath());  // so that the folder decides, not automatic numbering
    folder.linkToNothing(2);
    folder.link(3, "/dev/null");  // a character device, but no terminal
    // A plain file names a gateway; one that names none is refused as such.
    folder.write(5, "not a gateway address");
    struct Case {
        int number;
        int error;
    };
    for (const Case c : {Case{2, ENOENT}, Case{3, ENOTTY}, Case{4, ENOENT}, Case{5, EINVAL}}) {
        comm.SetPort(c.number);
        EXPECT_FALSE(comm.Open()) << c.number;
        EXPECT_FALSE(comm.IsOpen()) << c.number;
        EXPECT_EQ(comm.LastError(), c.error) << c.number;
    }
}

TEST_F(CnCommTest, SecondOpenerIsRefusedUntilTheFirstCloses) {
    folder.link(1, pty.slavePath());
    folder.link(2, pty.slavePath());  // the same device under another number
    ASSERT_TRUE(openAndStart(comm, 1));

    CnComm other;
    for (const int number : {1, 2}) {
        other.SetPort(number);
        EXPECT_FALSE(other.Open()) << number;
        EXPECT_EQ(other.LastError(), EBUSY) << number;
    }
    comm.Close();
    EXPECT_TRUE(other.Open());
}

TEST_F(CnCommTest, OpenPortShowsItsLockFileWithOurPidUntilClosed) {
    folder.link(1, pty.slavePath());
    const std::filesystem::path lockFile = lockFileOf(folder, pty);
    ASSERT_TRUE(openAndStart(comm, 1));
    EXPECT_EQ(lockFileText(lockFile), lockText(getpid()));
    comm.Close();
    EXPECT_FALSE(std::filesystem::exists(lockFile));

    {
        CnComm leftOpen;
        ASSERT_TRUE(openAndStart(leftOpen, 1));
        EXPECT_TRUE(std::filesystem::exists(lockFile));
    }
    EXPECT_FALSE(std::filesystem::exists(lockFile));
}

TEST_F(CnCommTest, LockFileOfALiveProcessKeepsThePortClosedAndAStaleOneGoes) {
    folder.link(1, pty.slavePath());
    const std::filesystem::path lockFile = lockFileOf(folder, pty);
    struct Case {
        const char* what;
        pid_t holder;
        bool opens;
    };
    for (const Case c : {Case{"live", getppid(), false}, Case{"ended", pidOfNoProcess(), true}}) {
        SCOPED_TRACE(c.what);
        writeLockFile(lockFile, lockText(c.holder));
        comm.SetPort(1);
        EXPECT_EQ(comm.Open(), c.opens);
        EXPECT_EQ(lockFileText(lockFile), lockText(c.opens ? getpid() : c.holder));
        if (!c.opens) {
            EXPECT_EQ(comm.LastError(), EBUSY);
        }
        comm.Close();
    }
}

TEST_F(CnCommTest, PortOpensWithoutALockFileWhereTheLockFolderCannotBeWritten) {
    setenv("ORVELL_LOCK_FOLDER", (folder.root() / "missing").c_str(), 1);
    folder.link(1, pty.slavePath());
    ASSERT_TRUE(openAndStart(comm, 1)) << comm.LastError();
    EXPECT_FALSE(std::filesystem::exists(folder.root() / "missing"));
    // Still the only opener.
    CnComm other;
    other.SetPort(1);
    EXPECT_FALSE(other.Open());
    EXPECT_EQ(other.LastError(), EBUSY);
}

// Root passes the exclusive flag of a terminal another program holds; the
// open asks for it.
TEST_F(CnCommTest, DeviceAnotherProgramMadeExclusiveIsRefused) {
    folder.link(1, pty.slavePath());
    const int otherProgram = open(pty.slavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(otherProgram, 0);
    ASSERT_EQ(ioctl(otherProgram, TIOCEXCL), 0);
    comm.SetPort(1);
    EXPECT_FALSE(comm.Open());
    EXPECT_EQ(comm.LastError(), EBUSY);
    EXPECT_FALSE(std::filesystem::exists(lockFileOf(folder, pty)));
    close(otherProgram);
}

TEST_F(CnCommTest, OpeningAnotherPortLetsGoOfTheFirst) {
    PseudoTerminal second;
    folder.link(1, pty.slavePath());
    folder.link(2, second.slavePath());
    ASSERT_TRUE(openAndStart(comm, 1));
    ASSERT_TRUE(openAndStart(comm, 2));

    CnComm other;
    other.SetPort(1);
    EXPECT_TRUE(other.Open());
}

TEST_F(CnCommTest, ClosedPortRefusesEverythingAndSendsNothing) {
    LineSettings settings;
    EXPECT_FALSE(comm.IsOpen());
    EXPECT_FALSE(comm.Setup());
    EXPECT_FALSE(comm.BeginThread());
    EXPECT_FALSE(comm.GetState(settings));
    EXPECT_FALSE(comm.SetState(settings));
    EXPECT_EQ(comm.LastError(), EBADF);
    const Bytes frame{0x01, 0x03, 0x00, 0x02};
    comm.Write(frame.data(), frame.size());
    std::uint8_t byte = 0;
    EXPECT_EQ(comm.Read(&byte, 1), 0U);

    // Written while closed, never sent later.
    folder.link(1, pty.slavePath());
    ASSERT_TRUE(openAndStart(comm, 1));
    const Bytes marker{0x55};
    comm.Write(marker.data(), marker.size());
    EXPECT_EQ(pty.receive(2, 500ms), marker);
}

TEST_F(CnCommTest, SetupMakesARawLineWithoutFlowControl) {
    folder.link(1, pty.slavePath());
    comm.SetPort(1);
    ASSERT_TRUE(comm.Open());
    ASSERT_TRUE(comm.Setup());
    const termios line = pty.line();
    EXPECT_EQ(line.c_lflag & (ICANON | ECHO | ISIG), 0U);
    EXPECT_EQ(line.c_iflag & (IXON | IXOFF | ICRNL), 0U);
    EXPECT_EQ(line.c_oflag & OPOST, 0U);
    EXPECT_EQ(line.c_cflag & CRTSCTS, 0U);
    EXPECT_NE(line.c_cflag & CLOCAL, 0U);
}

// A pseudo-terminal keeps the speed and the stop bits it is given but always
// reports 8 data bits and no parity enable, so the parity enable is checked in
// the record handed to the device and the rest on the device itself.
struct LineCase {
    const char* name;
    std::uint32_t baud;
    std::uint8_t parity;
    std::uint8_t stopBits;
    speed_t speed;
    tcflag_t parityFlags;
};

void PrintTo(const LineCase& c, std::ostream* os) {
    *os << c.name;
}

class AppliedLine : public CnCommTest, public testing::WithParamInterface<LineCase> {};

TEST_P(AppliedLine, ReachesTheDeviceAndReadsBack) {
    const LineCase c = GetParam();
    folder.link(1, pty.slavePath());
    ASSERT_TRUE(openAndStart(comm, 1));
    LineSettings settings;
    ASSERT_TRUE(comm.GetState(settings));
    settings.baudRate = c.baud;
    settings.parity = c.parity;
    settings.byteSize = 8;
    settings.stopBits = c.stopBits;
    ASSERT_TRUE(comm.SetState(settings)) << comm.LastError();

    ASSERT_EQ(comm.applied.size(), 1U);
    const termios& sent = comm.applied.back();
    EXPECT_EQ(sent.c_cflag & (PARENB | PARODD), c.parityFlags);
    EXPECT_EQ(sent.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));

    const termios device = pty.line();
    EXPECT_EQ(cfgetospeed(&device), c.speed);
    EXPECT_EQ(cfgetispeed(&device), c.speed);
    EXPECT_EQ(device.c_cflag & PARODD, c.parityFlags & PARODD);
    EXPECT_EQ(device.c_cflag & CSTOPB, c.stopBits == 2 ? CSTOPB : 0U);

    LineSettings readBack;
    ASSERT_TRUE(comm.GetState(readBack));
    EXPECT_EQ(readBack.baudRate, c.baud);
    EXPECT_EQ(readBack.byteSize, 8);
    EXPECT_EQ(readBack.stopBits, c.stopBits);
}

INSTANTIATE_TEST_SUITE_P(Lines, AppliedLine,
                         testing::Values(LineCase{"B115200Even", 115200, 2, 0, B115200, PARENB},
                                         LineCase{"B1200Odd", 1200, 1, 0, B1200, PARENB | PARODD},
                                         LineCase{"B9600None", 9600, 0, 0, B9600, 0},
                                         LineCase{"B38400NoneTwoStopBits", 38400, 0, 2, B38400, 0}),
                         [](const testing::TestParamInfo<LineCase>& param) {
                             return std::string(param.param.name);
                         });

TEST_F(CnCommTest, SettingsTermiosCannotExpressAreRefusedAndNothingChanges) {
    folder.link(1, pty.slavePath());
    ASSERT_TRUE(openAndStart(comm, 1));
    LineSettings good;
    ASSERT_TRUE(comm.GetState(good));
    good.baudRate = 19200;
    ASSERT_TRUE(comm.SetState(good));

    struct Case {
        const char* what;
        void (*spoil)(LineSettings&);
    };
    const Case cases[] = {
        {"baud 14400", [](LineSettings& s) { s.baudRate = 14400; }},
        {"baud 0", [](LineSettings& s) { s.baudRate = 0; }},
        {"9 data bits", [](LineSettings& s) { s.byteSize = 9; }},
        {"4 data bits", [](LineSettings& s) { s.byteSize = 4; }},
        {"mark parity", [](LineSettings& s) { s.parity = 3; }},
        {"1.5 stop bits", [](LineSettings& s) { s.stopBits = 1; }},
    };
    for (const Case& c : cases) {
        LineSettings bad = good;
        c.spoil(bad);
        EXPECT_FALSE(comm.SetState(bad)) << c.what;
        EXPECT_EQ(comm.LastError(), EINVAL) << c.what;
        const termios device = pty.line();
        EXPECT_EQ(cfgetospeed(&device), static_cast<speed_t>(B19200)) << c.what;
    }
    EXPECT_EQ(comm.applied.size(), 1U);
}

// A driver that takes the record but keeps a speed of its own.
class FallbackComm : public CnComm {
  protected:
    bool applyLine(int fd, const termios& line) override {
        termios fallback = line;
        cfsetospeed(&fallback, B9600);
        cfsetispeed(&fallback, B9600);
        return CnComm::applyLine(fd, fallback);
    }
};

TEST_F(CnCommTest, SpeedTheDriverDidNotTakeIsAFailure) {
    folder.link(1, pty.slavePath());
    FallbackComm fallback;
    ASSERT_TRUE(openAndStart(fallback, 1));
    LineSettings settings;
    ASSERT_TRUE(fallback.GetState(settings));
    settings.baudRate = 115200;
    EXPECT_FALSE(fallback.SetState(settings));
    EXPECT_EQ(fallback.LastError(), EINVAL);
}

TEST_F(CnCommTest, BytesFromTheFarEndArriveInOrderAndAreAnnounced) {
    folder.link(7, pty.slavePath());
    comm.SetNotifyWindow(&window);
    ASSERT_TRUE(openAndStart(comm, 7));

    Bytes expected;
    for (const Bytes& piece : {Bytes{0x01, 0x03}, Bytes{0x04, 0x42, 0xC8}, Bytes{0x00, 0x00}}) {
        pty.send(piece);
        expected.insert(expected.end(), piece.begin(), piece.end());
        ASSERT_TRUE(waitUntil([&] { return comm.GetQueueCount() == expected.size(); }));
    }
    std::uint8_t first[3] = {};
    EXPECT_EQ(comm.Read(first, sizeof first), 3U);
    EXPECT_EQ(comm.GetQueueCount(), expected.size() - 3);
    Bytes got(first, first + 3);
    const Bytes rest = readAll(comm);
    got.insert(got.end(), rest.begin(), rest.end());
    EXPECT_EQ(got, expected);

    const std::vector<WindowMessage> posted = window.messages();
    ASSERT_FALSE(posted.empty());
    for (const WindowMessage& message : posted) {
        EXPECT_EQ(message, (WindowMessage{kReceiveNotification, 7, 0}));
    }
}

// Bytes the system holds before the watcher reads them are told apart from those
// it has read: a wait that ends while a reply still sits with the system can
// tell that it came.
TEST_F(CnCommTest, BytesTheWatcherHasNotReadAreCountedAsTheSystemsUntilItReadsThem) {
    folder.link(7, pty.slavePath());
    comm.SetPort(7);
    EXPECT_EQ(comm.GetSystemQueueCount(), 0U) << "no port open";
    ASSERT_TRUE(comm.Open() && comm.Setup());
    pty.send(Bytes{0x01, 0x03, 0x04, 0x42, 0xC8});
    ASSERT_TRUE(waitUntil([&] { return comm.GetSystemQueueCount() == 5; }));
    EXPECT_EQ(comm.GetQueueCount(), 0U);

    ASSERT_TRUE(comm.BeginThread());
    ASSERT_TRUE(waitUntil([&] { return comm.GetQueueCount() == 5; }));
    EXPECT_EQ(comm.GetSystemQueueCount(), 0U);
}

// Bytes come out by the read of the watcher that took them, each with the time
// it took them: a short read takes the rest of that arrival next, never bytes
// of a later one.
TEST_F(CnCommTest, BytesComeOutByArrivalWithTheTimeTheyArrived) {
    folder.link(7, pty.slavePath());
    ASSERT_TRUE(openAndStart(comm, 7));
    const std::vector<Bytes> pieces{{0x01, 0x03}, {0x04, 0x42, 0xC8}, {0x00, 0x00}};
    std::vector<CnComm::Clock::time_point> sent;
    std::size_t held = 0;
    for (const Bytes& piece : pieces) {
        std::this_thread::sleep_for(5ms);
        sent.push_back(CnComm::Clock::now());
        pty.send(piece);
        held += piece.size();
        ASSERT_TRUE(waitUntil([&] { return comm.GetQueueCount() == held; }));
    }

    std::uint8_t bytes[8] = {};
    const CnComm::Arrival firstPart = comm.ReadArrival(bytes, 1);
    EXPECT_EQ(firstPart.count, 1U);
    EXPECT_EQ(bytes[0], 0x01);
    std::vector<Bytes> got{{0x01}};
    std::vector<CnComm::Clock::time_point> arrived{firstPart.at};
    for (;;) {
        const CnComm::Arrival arrival = comm.ReadArrival(bytes, sizeof bytes);
        if (arrival.count == 0) {
            break;
        }
        got.emplace_back(bytes, bytes + arrival.count);
        arrived.push_back(arrival.at);
    }
    EXPECT_EQ(got, (std::vector<Bytes>{{0x01}, {0x03}, pieces[1], pieces[2]}));
    ASSERT_EQ(arrived.size(), 4U);
    EXPECT_EQ(arrived[1], arrived[0]);
    for (std::size_t piece = 0; piece < pieces.size(); ++piece) {
        // Taken after it was sent, and before the next was.
        const CnComm::Clock::time_point at = arrived[piece + 1];
        EXPECT_GE(at, sent[piece]) << "piece " << piece;
        if (piece + 1 < sent.size()) {
            EXPECT_LT(at, sent[piece + 1]) << "piece " << piece;
        }
    }
    EXPECT_EQ(comm.GetQueueCount(), 0U);
}

// The bytes a flood cost are told with the first arrival kept after them, so
// that a reader knows where the line's bytes do not run on: every byte sent is
// either read or counted as lost. (A reader slower than the line may lose more
// on the way; those are counted with the arrival they came before.)
TEST_F(CnCommTest, BytesLostToAnUnreadFloodAreCountedWhereTheyWere) {
    folder.link(1, pty.slavePath());
    ASSERT_TRUE(openAndStart(comm, 1));
    const Bytes flood(3 * CnComm::kReceiveLimit, 0x55);
    constexpr std::size_t kPiece = 16 * 1024;
    for (std::size_t at = 0; at < flood.size(); at += kPiece) {
        pty.send(Bytes(flood.begin() + at, flood.begin() + at + kPiece));
    }
    ASSERT_TRUE(waitUntil([&] { return comm.GetQueueCount() == CnComm::kReceiveLimit; }));
    std::size_t read = 0;
    std::size_t lost = 0;
    std::size_t arrivals = 0;
    std::size_t lostBeforeTheFirst = 0;
    std::vector<std::uint8_t> bytes(4096);
    ASSERT_TRUE(waitUntil([&] {
        for (CnComm::Arrival arrival;
             (arrival = comm.ReadArrival(bytes.data(), bytes.size())).count > 0;) {
            lostBeforeTheFirst += arrivals == 0 ? arrival.droppedBefore : 0;
            lost += arrival.droppedBefore;
            read += arrival.count;
            ++arrivals;
        }
        return read + lost == flood.size();
    }));
    EXPECT_GE(lost, CnComm::kReceiveLimit);
    // The flood overran the held bytes before anything was read: the oldest
    // went, and the first bytes read say so.
    EXPECT_GT(lostBeforeTheFirst, 0U);
}

// A flood the window does not read: the oldest bytes go, the newest stay, in
// order. Bytes that follow an unrepeating sequence show any gap or shift.
TEST_F(CnCommTest, UnreadFloodKeepsOnlyTheNewestBytesInOrder) {
    folder.link(1, pty.slavePath());
    ASSERT_TRUE(openAndStart(comm, 1));
    std::minstd_rand sequence(7);
    Bytes flood(8 * CnComm::kReceiveLimit);
    for (std::uint8_t& byte : flood) {
        byte = static_cast<std::uint8_t>(sequence() >> 8);
    }
    constexpr std::size_t kPiece = 16 * 1024;
    for (std::size_t at = 0; at < flood.size(); at += kPiece) {
        pty.send(Bytes(flood.begin() + at, flood.begin() + at + kPiece));
        EXPECT_LE(comm.GetQueueCount(), CnComm::kReceiveLimit);
    }
    ASSERT_TRUE(waitUntil([&] { return comm.GetQueueCount() == CnComm::kReceiveLimit; }));

    // The last bytes of the flood may still be on their way: what is held now
    // is read out, then the rest as it comes, up to the flood's last byte. A
    // pseudo-terminal buffers some 20 KiB, far below the limit, so nothing
    // more is dropped once the held bytes are read out.
    Bytes got = readAll(comm);
    EXPECT_EQ(got.size(), CnComm::kReceiveLimit);
    const Bytes tail(flood.end() - 16, flood.end());
    ASSERT_TRUE(waitUntil([&] {
        const Bytes more = readAll(comm);
        got.insert(got.end(), more.begin(), more.end());
        return got.size() >= tail.size() &&
               std::equal(tail.begin(), tail.end(),
                          got.end() - static_cast<std::ptrdiff_t>(tail.size()));
    }));
    ASSERT_LT(got.size(), flood.size());
    EXPECT_EQ(got, Bytes(flood.end() - static_cast<std::ptrdiff_t>(got.size()), flood.end()));
}

TEST_F(CnCommTest, WritesFromTwoThreadsArriveWholeAndInOrder) {
    folder.link(1, pty.slavePath());
    ASSERT_TRUE(openAndStart(comm, 1));
    // Far more than a pseudo-terminal buffers, so that writes queue up while
    // nobody reads the far end.
    constexpr int kFrames = 4000;
    constexpr std::size_t kFrameSize = 16;
    const auto frame = [](std::uint8_t writer, int sequence) {
        Bytes bytes(kFrameSize, static_cast<std::uint8_t>(writer ^ sequence));
        bytes[0] = writer;
        bytes[1] = static_cast<std::uint8_t>(sequence >> 8);
        bytes[2] = static_cast<std::uint8_t>(sequence);
        return bytes;
    };
    std::vector<std::thread> writers;
    for (const std::uint8_t writer : {std::uint8_t{0xA1}, std::uint8_t{0xB2}}) {
        writers.emplace_back([&, writer] {
            for (int sequence = 0; sequence < kFrames; ++sequence) {
                const Bytes bytes = frame(writer, sequence);
                comm.Write(bytes.data(), bytes.size());
            }
        });
    }
    for (std::thread& writer : writers) {
        writer.join();
    }

    const Bytes received = pty.receive(2 * kFrames * kFrameSize);
    ASSERT_EQ(received.size(), 2 * kFrames * kFrameSize);
    int next[2] = {0, 0};
    for (std::size_t at = 0; at < received.size(); at += kFrameSize) {
        const Bytes got(received.begin() + at, received.begin() + at + kFrameSize);
        const int writer = got[0] == 0xA1 ? 0 : 1;
        ASSERT_EQ(got, frame(got[0], next[writer])) << "at byte " << at;
        ++next[writer];
    }
    EXPECT_EQ(next[0], kFrames);
    EXPECT_EQ(next[1], kFrames);
}

TEST_F(CnCommTest, ClosingWhileBytesStreamInNeitherHangsNorCrashes) {
    folder.link(1, pty.slavePath());
    comm.SetNotifyWindow(&window);
    std::atomic<bool> streaming{true};
    std::thread farEnd([&] {
        const Bytes burst(64, 0x5A);
        while (streaming.load()) {
            pty.offer(burst);
            std::this_thread::sleep_for(1ms);
        }
    });
    for (int round = 0; round < 20; ++round) {
        ASSERT_TRUE(openAndStart(comm, 1)) << comm.LastError();
        ASSERT_TRUE(waitUntil([&] { return comm.GetQueueCount() > 0; }));
        comm.Close();
        EXPECT_FALSE(comm.IsOpen());
        EXPECT_EQ(comm.GetQueueCount(), 0U);  // dropped with the port
    }
    streaming.store(false);
    farEnd.join();
}

std::chrono::microseconds processCpuTime() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) {
        return std::chrono::seconds(t.tv_sec) + std::chrono::microseconds(t.tv_usec);
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The hang-up is told once; a reopen's new line is told of once it goes too.
TEST_F(CnCommTest, HangUpOfTheFarEndNeitherSpinsNorCrashesAndAReopenWorks) {
    folder.link(1, pty.slavePath());
    comm.SetNotifyWindow(&window);
    ASSERT_TRUE(openAndStart(comm, 1));
    EXPECT_FALSE(comm.IsLineLost());
    pty.hangUp();
    ASSERT_TRUE(waitUntil([&] { return comm.IsLineLost(); }));

    // A watcher that kept polling the hung-up line would burn a whole core.
    const auto cpuBefore = processCpuTime();
    std::this_thread::sleep_for(1s);
    EXPECT_LT(processCpuTime() - cpuBefore, 250ms);

    EXPECT_TRUE(comm.IsOpen());  // until the operator opens it again
    const Bytes frame{0x01, 0x03, 0x00, 0x02, 0x00, 0x03, 0xA4, 0x0B};
    comm.Write(frame.data(), frame.size());  // dropped, quietly
    const WindowMessage lost{kLineLostNotification, 1, 0};
    EXPECT_EQ(linesLost(), std::vector<WindowMessage>{lost});

    PseudoTerminal replacement;
    folder.link(1, replacement.slavePath());
    ASSERT_TRUE(openAndStart(comm, 1)) << comm.LastError();
    EXPECT_FALSE(comm.IsLineLost());
    replacement.send(frame);
    ASSERT_TRUE(waitUntil([&] { return comm.GetQueueCount() == frame.size(); }));
    EXPECT_EQ(readAll(comm), frame);
    comm.Write(frame.data(), frame.size());
    EXPECT_EQ(replacement.receive(frame.size()), frame);
    EXPECT_EQ(linesLost().size(), 1U);

    replacement.hangUp();
    ASSERT_TRUE(waitUntil([&] { return linesLost().size() == 2; }));
    EXPECT_TRUE(comm.IsLineLost());
    EXPECT_EQ(linesLost(), (std::vector<WindowMessage>{lost, lost}));
}

}  // namespace
