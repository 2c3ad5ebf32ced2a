// orvell-cli listen on a bus that the simulator's PLC drives: through the tap, where the bus
// stands still around the listening so that what it heard is compared with the bus's
// traffic log and the PLC's tally exactly; and as the tool's own port, handed over in the
// bursts of a USB adapter or through a gateway, joining a bus already under way.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "cli/exit_status.h"
#include "cli/platform/console.h"
#include "cli/run.h"
#include "cli/output/hex_bytes.h"
#include "modbus/crc.h"
#include "serial/cn_comm.h"
#include "tests/cli/cli_on_bus.h"
#include "tests/serial/pseudo_terminal.h"

namespace orvell::cli::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The listener's reply limit, well above the PLC's 20 ms and any stall of a loaded machine
// between a request and its reply heard on the tap; and the wait after the bus stops for the
// last request's time-out and the bytes' quiet silence (50 ms) to pass.
const std::string kListenLimit = "300";
constexpr auto kSettle = 450ms;

bool eventually(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// A PLC polls four addresses: 5 answers, 12 refuses function 4, 9 answers with a bad CRC,
// and nobody is at 7; after every second round the temperature query, which 9 answers (it
// heard the last request addressed to a device there). Each reply goes out as its request
// is heard, so that the PLC never times out a reply that comes, however busy the machine.
sim::SimBusOptions plcBus(sim::EndpointSpec endpoint) {
    Transmitter noisy = transmitterAt(9);
    noisy.faults.badCrc = true;
    sim::SimBusOptions options;
    options.endpoint = std::move(endpoint);
    options.transmitters = {transmitterAt(5), transmitterAt(12), noisy};
    options.plc = sim::PlcPlan{.polls = {{5, 3, 0, 2}, {12, 4, 0, 2}, {9, 3, 0, 2}, {7, 3, 0, 2}},
                               .period = 60ms,
                               .timeout = 20ms,
                               .queryEvery = 2};
    return options;
}

struct Row {
    std::string event;
    std::string address;
    std::string replyMs;
    std::string bytes;
};

// The CSV's rows after its header.
std::vector<Row> eventsIn(const fs::path& csv) {
    std::ifstream in(csv);
    std::vector<Row> rows;
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line,
              "time,event,address,function,first,count,values,exception_code,exception,"
              "temperature,reply_ms,bytes");
    while (std::getline(in, line)) {
        const std::vector<std::string> cells = csvCells(line);
        EXPECT_EQ(cells.size(), 12U) << line;
        if (cells.size() == 12U) {
            rows.push_back({cells[1], cells[2], cells[10], cells[11]});
        }
    }
    return rows;
}

bool isFrame(const Row& row) {
    return row.event != "garbled" && row.event != "timeout" && row.event != "garbled-reply";
}

bool answers(const Row& row) {
    return row.event == "reply" || row.event == "exception" || row.event == "bad-crc" ||
           row.event == "temperature-reply";
}

// The bytes of every frame the bus carried, in its order; each frame the tool's port sent
// besides, which a listener must never.
std::vector<std::string> framesOnTheBus(const std::vector<sim::FrameRecord>& log, std::size_t from,
                                        std::size_t& sentByThePort) {
    std::vector<std::string> frames;
    sentByThePort = 0;
    for (std::size_t i = from; i < log.size(); ++i) {
        if (log[i].direction == sim::Direction::Received ||
            log[i].direction == sim::Direction::Dropped) {
            ++sentByThePort;
        } else {
            frames.push_back(hexBytes(log[i].bytes));
        }
    }
    return frames;
}

struct Counts {
    long long requests = 0;
    long long replies = 0;
    long long timeouts = 0;
    long long errors = 0;
};

// The summary's counts, per device and of the temperature queries (address -1), from its
// JSON line.
std::map<int, Counts> summaryCounts(const std::string& out) {
    static const std::regex device(
        R"re(\{(?:"address":(\d+),)?"requests":(\d+),"replies":(\d+),"timeouts":(\d+),"errors":(\d+),)re");
    std::map<int, Counts> counts;
    const std::string summary = out.substr(out.rfind("{\"summary\""));
    for (auto match = std::sregex_iterator(summary.begin(), summary.end(), device);
         match != std::sregex_iterator(); ++match) {
        const int address = (*match)[1].matched ? std::stoi((*match)[1]) : -1;
        counts[address] = {std::stoll((*match)[2]), std::stoll((*match)[3]),
                           std::stoll((*match)[4]), std::stoll((*match)[5])};
    }
    return counts;
}

long long outstanding(const sim::PlcTally& t) {
    return static_cast<long long>(t.requests - t.answered - t.exceptions - t.crcFailures -
                                  t.wrongReplies - t.timedOut);
}

// What a listener on the tap made of at least `requests` requests of the PLC, the bus standing
// still while it opens the tap and again before it stops, and what the bus carried meanwhile.
struct TapSession {
    CliRun run;
    std::vector<Row> rows;
    std::vector<std::string> carried;
    sim::PlcTally before;
    sim::PlcTally after;
    std::size_t bytesIntoTap = 0;
};

TapSession listenOnTheTap(const sim::SimBusOptions& plc, std::uint64_t requests) {
    const TestPortFolder folder;
    sim::SimBusOptions options = plc;
    options.endpoint = {sim::EndpointSpec::Kind::Link, (folder.ports() / "COM1").string()};
    options.tapPath = (folder.root() / "tap").string();
    sim::SimBus bus(options);
    bus.start();
    bus.pullAdapter();
    TapSession session;
    const std::size_t logBefore = bus.frames().size();
    session.before = bus.plcTally();
    const fs::path csv = folder.root() / "bus.csv";
    ListeningCli listener(
        {"listen", options.tapPath, "--csv", csv.string(), "--json", "--timeout-ms", kListenLimit});
    bus.plugAdapter();
    EXPECT_TRUE(eventually(
        [&] { return bus.plcTally().requests >= session.before.requests + requests; }));
    bus.pullAdapter();
    session.after = bus.plcTally();
    std::size_t sentByThePort = 0;
    session.carried = framesOnTheBus(bus.frames(), logBefore, sentByThePort);
    std::this_thread::sleep_for(kSettle);
    session.run = listener.stop();
    session.bytesIntoTap = bus.bytesIntoTap();
    session.rows = eventsIn(csv);
    return session;
}

TEST(CliListen, HearsEveryFrameOfAPlcOnTheTapAndCountsWhatThePlcCounted) {
    const TapSession session = listenOnTheTap(plcBus({}), 40);
    const CliRun& run = session.run;
    const sim::PlcTally& before = session.before;
    const sim::PlcTally& after = session.after;
    EXPECT_EQ(run.status, kDone) << run.err;
    EXPECT_EQ(session.bytesIntoTap, 0U);

    std::vector<std::string> decoded;
    for (const Row& row : session.rows) {
        EXPECT_NE(row.event, "garbled") << row.bytes;
        if (isFrame(row)) {
            decoded.push_back(row.bytes);
        }
        if (answers(row)) {
            EXPECT_FALSE(row.replyMs.empty()) << "paired with its request: " << row.bytes;
        }
    }
    EXPECT_EQ(decoded, session.carried);

    const std::map<int, Counts> counts = summaryCounts(run.out);
    Counts total;
    for (const auto& [address, device] : counts) {
        EXPECT_EQ(device.requests, device.replies + device.timeouts + device.errors) << address;
        total.requests += device.requests;
        total.replies += device.replies;
        total.timeouts += device.timeouts;
        total.errors += device.errors;
    }
    EXPECT_EQ(total.requests, static_cast<long long>(after.requests - before.requests));
    EXPECT_EQ(total.replies, static_cast<long long>(after.answered - before.answered));
    EXPECT_EQ(total.errors, static_cast<long long>(after.exceptions - before.exceptions +
                                                   after.crcFailures - before.crcFailures));
    // The PLC, stopped with the bus, never timed out a request it was still waiting for.
    EXPECT_EQ(total.timeouts, static_cast<long long>(after.timedOut - before.timedOut) +
                                  outstanding(after) - outstanding(before));
    EXPECT_EQ(after.wrongReplies, before.wrongReplies);
    EXPECT_EQ(counts.at(7).replies + counts.at(7).errors, 0);
    EXPECT_EQ(counts.at(12).errors, counts.at(12).requests) << "function 4 refused";
    EXPECT_EQ(counts.at(9).errors, counts.at(9).requests) << "bad CRCs";
    EXPECT_GT(counts.at(-1).replies, 0) << "the temperature query answered";
}

// The adapter pulled out and plugged back: said both times, and the frames after it heard.
TEST(CliListen, OpensALostLineAgainUntilItIsBack) {
    const TestPortFolder folder;
    sim::SimBus bus(plcBus({sim::EndpointSpec::Kind::Link, (folder.ports() / "COM1").string()}));
    bus.start();
    const fs::path csv = folder.root() / "bus.csv";
    ListeningCli listener({"listen", "COM1", "--csv", csv.string(), "--timeout-ms", kListenLimit});
    bus.pullAdapter();
    bus.plugAdapter();
    const std::size_t logAtPlug = bus.frames().size();
    const std::uint64_t requestsAtPlug = bus.plcTally().requests;
    // The line is opened again a second after it was lost; the PLC asks every 15 ms or so.
    ASSERT_TRUE(eventually([&] { return bus.plcTally().requests >= requestsAtPlug + 120; }));
    const CliRun run = listener.stop();
    EXPECT_EQ(run.status, kDone) << run.err;
    EXPECT_NE(run.err.find("COM1: the line is lost"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("COM1: the line is back"), std::string::npos) << run.err;
    std::size_t sentByThePort = 0;
    const std::vector<std::string> carried = framesOnTheBus(bus.frames(), logAtPlug, sentByThePort);
    const std::vector<Row> rows = eventsIn(csv);
    ASSERT_FALSE(rows.empty());
    EXPECT_NE(std::find(carried.begin(), carried.end(), rows.back().bytes), carried.end())
        << "the last frame heard was carried after the line came back: " << rows.back().bytes;
}

// A PLC that mixes functions the listener does not take apart (diagnostics, a read and write
// at once whose written word has its top bit set, a device identification) with its reads;
// the transmitters refuse the first three with exception 1 (9 with a bad CRC).
TEST(CliListen, TellsFramesOfOtherFunctionsAsSuchAndInventsNoEvent) {
    sim::SimBusOptions options = plcBus({});
    options.plc->polls = {{5, 3, 0, 2},    {5, 0x08, 0, 0xA537}, {5, 0x17, 0, 2},
                          {12, 0x2B, 0, 0}, {12, 4, 0, 2},       {9, 0x08, 0, 0x0583}};
    const TapSession session = listenOnTheTap(options, 60);
    EXPECT_EQ(session.run.status, kDone) << session.run.err;

    std::vector<std::string> decoded;
    std::size_t others = 0;
    for (const Row& row : session.rows) {
        EXPECT_TRUE(row.event != "garbled" && row.event != "garbled-reply" &&
                    (row.event != "bad-crc" || row.address == "9"))
            << row.event << " " << row.bytes;
        EXPECT_TRUE(row.address == "5" || row.address == "9" || row.address == "12" ||
                    row.address.empty())
            << "an event of a device that is not there: " << row.event << " " << row.bytes;
        others += row.event == "other-function" ? 1 : 0;
        if (isFrame(row)) {
            decoded.push_back(row.bytes);
        }
    }
    EXPECT_EQ(decoded, session.carried);
    EXPECT_GE(others, 20U);
    const std::map<int, Counts> counts = summaryCounts(session.run.out);
    EXPECT_EQ(counts.count(2), 0U) << "a device invented from a written word";
    EXPECT_EQ(counts.at(5).timeouts, 0);
}

// Standard output that blocks once, for a while, at its first write: a terminal paused, a
// slow pipe.
class StallingBuffer : public std::stringbuf {
  public:
    explicit StallingBuffer(std::chrono::milliseconds stall) : stall_(stall) {}
    bool stalling() const { return stalling_; }

  protected:
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        if (!stalled_.exchange(true)) {
            stalling_ = true;
            std::this_thread::sleep_for(stall_);
            stalling_ = false;
        }
        return std::stringbuf::xsputn(s, n);
    }

  private:
    std::chrono::milliseconds stall_;
    std::atomic<bool> stalled_{false};
    std::atomic<bool> stalling_{false};
};

// orvell-cli listen on COM1 with its standard output stalling; `meanwhile` runs once it
// listens, and it is stopped after.
struct StalledListen {
    int status = -1;
    std::string out;
    std::string err;
};

StalledListen listenStalled(std::chrono::milliseconds stall,
                            const std::function<void(const StallingBuffer&)>& meanwhile) {
    StallingBuffer outBuffer(stall);
    std::ostream out(&outBuffer);
    std::ostringstream err;
    std::atomic<bool> stop{false};
    std::atomic<bool> listening{false};
    Console console{out, err, false, [&] {
                        listening = true;
                        return stop.load();
                    }};
    StalledListen result;
    std::thread listener(
        [&] { result.status = cli::run({"listen", "COM1", "--timeout-ms", "300"}, console); });
    // It asks whether to stop once its port is open.
    EXPECT_TRUE(eventually([&] { return listening.load(); }));
    meanwhile(outBuffer);
    stop = true;
    listener.join();
    result.out = outBuffer.str();
    result.err = err.str();
    return result;
}

// The bytes are timed where they arrived, so the reply times stay those of the line (the
// transmitter answers 20 ms late). Timed when they were read, the replies heard during the
// stall, most of them, would come to hundredths of a millisecond. A busy machine may hold the
// port's watcher back now and then, so that it takes a request and its reply at once, or takes
// a reply only after the listener has given it up; so the median is looked at, and a rare
// time-out is borne.
TEST(CliListen, OutputThatBlocksKeepsTheReplyTimes) {
    const TestPortFolder folder;
    sim::SimBusOptions options =
        plcBus({sim::EndpointSpec::Kind::Link, (folder.ports() / "COM1").string()});
    options.transmitters.front().latency = {20ms, 20ms};
    options.plc->polls = {{5, 3, 0, 2}};
    options.plc->timeout = 100ms;
    sim::SimBus bus(options);
    bus.start();
    const StalledListen run = listenStalled(
        2000ms, [](const StallingBuffer&) { std::this_thread::sleep_for(2500ms); });
    bus.stop();
    EXPECT_EQ(run.status, kDone) << run.err;
    static const std::regex reply(R"(  reply  address 5 .* after (\d+\.\d+) ms)");
    std::istringstream lines(run.out);
    std::vector<double> replyTimes;
    std::size_t timeouts = 0;
    for (std::string line; std::getline(lines, line);) {
        timeouts += line.find("  timeout  ") != std::string::npos ? 1 : 0;
        std::smatch match;
        if (std::regex_search(line, match, reply)) {
            replyTimes.push_back(std::stod(match[1]));
        }
    }
    ASSERT_GE(replyTimes.size(), 10U) << run.out;
    EXPECT_LE(timeouts * 10, replyTimes.size()) << run.out;
    std::nth_element(replyTimes.begin(), replyTimes.begin() + replyTimes.size() / 2,
                     replyTimes.end());
    EXPECT_GT(replyTimes[replyTimes.size() / 2], 10.0) << run.out;
}

// Output further behind than the port holds (64 KiB): the bytes lost are said at once on
// standard error and counted in the summary, and the frames after them are decoded again.
TEST(CliListen, BytesLostBehindABlockedOutputAreSaidAndCounted) {
    const TestPortFolder folder;
    PseudoTerminal line;
    folder.link(1, line.slavePath());
    std::vector<std::uint8_t> exchange{0x05, 0x03, 0x00, 0x00, 0x00, 0x02, 0xC5, 0x8F,
                                       0x05, 0x03, 0x04, 0x42, 0xC8, 0x00, 0x00};
    const std::uint16_t crc = crc16(exchange.data() + 8, 7);
    exchange.push_back(static_cast<std::uint8_t>(crc & 0xFFU));
    exchange.push_back(static_cast<std::uint8_t>(crc >> 8));
    const std::vector<std::uint8_t> noise(3 * 64 * 1024, 0xFF);
    const StalledListen run = listenStalled(1500ms, [&](const StallingBuffer& output) {
        line.send(exchange);
        ASSERT_TRUE(eventually([&] { return output.stalling(); }));
        line.send(noise);
        std::this_thread::sleep_for(100ms);
        line.send(exchange);
        ASSERT_TRUE(eventually([&] { return !output.stalling(); }));
        std::this_thread::sleep_for(300ms);
    });
    EXPECT_EQ(run.status, kDone) << run.err;
    static const std::regex said(R"(COM1: (\d+) bytes lost \((\d+) in all\))");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(run.err, match, said)) << run.err;
    static const std::regex counted(R"((\d+) bytes lost unheard)");
    std::smatch total;
    ASSERT_TRUE(std::regex_search(run.out, total, counted)) << run.out;
    EXPECT_EQ(std::stoul(total[1]), std::stoul(match[2]));
    EXPECT_GE(std::stoul(total[1]), noise.size() - CnComm::kReceiveLimit);
    // The exchange after the loss, decoded whole.
    EXPECT_GT(run.out.rfind("  reply  address 5  read holding registers 0-1: 17096 0  after"),
              run.out.rfind("  garbled  "))
        << run.out.substr(run.out.size() - 600);
}

struct Alongside {
    const char* name;
    sim::EndpointSpec::Kind kind;
    std::chrono::milliseconds bursts;
};

class CliListenAlongside : public testing::TestWithParam<Alongside> {};

// The listener joins a bus under way as the tool's port: the frames it decodes are those the
// bus carried, in their order and whole, from the first it heard whole.
TEST_P(CliListenAlongside, DecodesTheFramesAsTheBusCarriedThem) {
    const TestPortFolder folder;
    const bool gateway = GetParam().kind == sim::EndpointSpec::Kind::Listen;
    sim::SimBusOptions options =
        plcBus({GetParam().kind, gateway ? "127.0.0.1:0" : (folder.ports() / "COM1").string()});
    options.bursts = GetParam().bursts;
    sim::SimBus bus(options);
    bus.start();
    const fs::path csv = folder.root() / "bus.csv";
    const std::uint64_t requestsBefore = bus.plcTally().requests;
    ListeningCli listener({"listen", gateway ? bus.device() : "COM1", "--csv", csv.string(),
                           "--timeout-ms", kListenLimit});
    ASSERT_TRUE(eventually([&] { return bus.plcTally().requests >= requestsBefore + 30; }));
    const CliRun run = listener.stop();
    EXPECT_EQ(run.status, kDone) << run.err;
    EXPECT_NE(run.out.find("listened for"), std::string::npos) << run.out;
    std::size_t sentByThePort = 0;
    const std::vector<std::string> carried = framesOnTheBus(bus.frames(), 0, sentByThePort);
    bus.stop();
    EXPECT_EQ(sentByThePort, 0U) << "the listener wrote to the line";

    // A burst may begin inside a frame, and the stop may come inside one.
    const std::vector<Row> rows = eventsIn(csv);
    const auto first = std::find_if(rows.begin(), rows.end(), isFrame);
    const auto last = std::find_if(rows.rbegin(), rows.rend(), isFrame).base();
    ASSERT_LT(first, last);
    std::vector<std::string> decoded;
    for (auto row = first; row != last; ++row) {
        EXPECT_NE(row->event, "garbled") << row->bytes;
        if (isFrame(*row)) {
            decoded.push_back(row->bytes);
        }
        if (answers(*row) && row != first) {
            EXPECT_FALSE(row->replyMs.empty()) << "paired with its request: " << row->bytes;
        }
    }
    EXPECT_GE(decoded.size(), 30U);
    EXPECT_NE(std::search(carried.begin(), carried.end(), decoded.begin(), decoded.end()),
              carried.end())
        << "the frames decoded are not a run of the frames the bus carried";
}

INSTANTIATE_TEST_SUITE_P(
    Table, CliListenAlongside,
    testing::Values(Alongside{"UsbAdapterBursts", sim::EndpointSpec::Kind::Link, 16ms},
                    Alongside{"Gateway", sim::EndpointSpec::Kind::Listen, 0ms}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

}  // namespace
}  // namespace orvell::cli::test
