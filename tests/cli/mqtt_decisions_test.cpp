// watch --mqtt's plain decisions: options, topics, payloads, the queue, availability and what
// is said about the broker.
#include <gtest/gtest.h>

#include "cli/arguments/arguments.h"
#include "cli/mqtt/broker_address.h"
#include "cli/mqtt/broker_notices.h"
#include "cli/mqtt/instrument_availability.h"
#include "cli/mqtt/payloads.h"
#include "cli/mqtt/publish_queue.h"
#include "cli/mqtt/topics.h"

namespace orvell::cli {
namespace {

using namespace std::chrono_literals;

// Puts a complete watch command line before the options under test, so that a refusal can only
// come from those options.
std::vector<std::string> watchArgs(std::vector<std::string> extra) {
    std::vector<std::string> args{"watch", "COM1", "3"};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

// The options mix both ways of giving a value, as the next word and after an equals sign
// (--mqtt-drain=30), while --mqtt-temperature takes none. Numbers arrive converted: "500" as 500,
// the drain of 30 as 30 seconds.
TEST(MqttOptions, AreReadIntoTheChoice) {
    const ParsedArguments parsed = parseArguments(watchArgs(
        {"--mqtt", "mqtts://broker.plant:8884", "--mqtt-prefix", "plant/hall-2", "--mqtt-bus",
         "line_a", "--mqtt-qos", "2", "--mqtt-queue", "500", "--mqtt-drain=30", "--mqtt-user",
         "plant", "--mqtt-password-file", "/etc/pw", "--mqtt-cafile", "ca.pem", "--mqtt-cert",
         "c.pem", "--mqtt-key", "k.pem", "--mqtt-discovery", "homeassistant",
         "--mqtt-temperature", "--mqtt-unit", "MPa"}));
    ASSERT_TRUE(parsed.arguments) << parsed.error;
    const MqttChoice expected{.url = "mqtts://broker.plant:8884",
                              .prefix = "plant/hall-2",
                              .bus = "line_a",
                              .qos = 2,
                              .queue = 500,
                              .drain = 30s,
                              .user = "plant",
                              .passwordFile = "/etc/pw",
                              .caFile = "ca.pem",
                              .certFile = "c.pem",
                              .keyFile = "k.pem",
                              .temperature = true,
                              .discovery = true,
                              .unit = "MPa"};
    EXPECT_EQ(parsed.arguments->mqtt, expected);
}

// name becomes part of the generated test's name, so GoogleTest needs it unique within the table
// and made of letters, digits and underscores.
struct BadCase {
    const char* name;
    std::vector<std::string> extra;
    const char* error;
};

class MqttOptionRefused : public testing::TestWithParam<BadCase> {};

TEST_P(MqttOptionRefused, WithItsReason) {
    const ParsedArguments parsed = parseArguments(watchArgs(GetParam().extra));
    EXPECT_FALSE(parsed.arguments);
    EXPECT_EQ(parsed.error, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Table, MqttOptionRefused,
    testing::Values(
        BadCase{"NoScheme",
                {"--mqtt", "broker:1883"},
                "--mqtt wants mqtt://HOST[:PORT] or mqtts://HOST[:PORT], not broker:1883"},
        BadCase{"PortTooHigh",
                {"--mqtt", "mqtt://h:70000"},
                "--mqtt wants mqtt://HOST[:PORT] or mqtts://HOST[:PORT], not mqtt://h:70000"},
        BadCase{"OptionWithoutBroker",
                {"--mqtt-prefix", "p"},
                "the --mqtt-* options need --mqtt BROKER"},
        BadCase{"Wildcard",
                {"--mqtt", "mqtt://h", "--mqtt-prefix", "plant/#"},
                "--mqtt-prefix plant/#: letters, digits, '.', '-', '_' and '/' between levels "
                "only"},
        BadCase{"BusWithLevels",
                {"--mqtt", "mqtt://h", "--mqtt-bus", "a/b"},
                "--mqtt-bus a/b: letters, digits, '.', '-' and '_' only"},
        BadCase{"Qos3", {"--mqtt", "mqtt://h", "--mqtt-qos", "3"},
                "--mqtt-qos wants a number from 0 to 2, not 3"},
        BadCase{"EmptyQueue", {"--mqtt", "mqtt://h", "--mqtt-queue", "0"},
                "--mqtt-queue wants a number from 1 to 100000000, not 0"},
        BadCase{"CaFileWithoutTls",
                {"--mqtt", "mqtt://h", "--mqtt-cafile", "ca.pem"},
                "--mqtt-cafile, --mqtt-cert and --mqtt-key are for mqtts:// brokers"},
        BadCase{"CertWithoutKey",
                {"--mqtt", "mqtts://h", "--mqtt-cert", "c.pem"},
                "a client certificate needs both --mqtt-cert and --mqtt-key"},
        BadCase{"PasswordWithoutUser",
                {"--mqtt", "mqtt://h", "--mqtt-password-file", "pw"},
                "--mqtt-password-file needs --mqtt-user"},
        BadCase{"PasswordOnTheCommandLine",
                {"--mqtt", "mqtt://h", "--mqtt-password", "secret"},
                "watch takes no option --mqtt-password"},
        BadCase{"OtherDiscovery",
                {"--mqtt", "mqtt://h", "--mqtt-discovery", "other"},
                "--mqtt-discovery knows homeassistant only, not other"}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

TEST(MqttOptions, BelongToWatchOnly) {
    const ParsedArguments parsed = parseArguments({"read", "COM1", "3", "--mqtt", "mqtt://h"});
    EXPECT_EQ(parsed.error, "read takes no option --mqtt");
}

struct AddressCase {
    const char* url;
    std::optional<BrokerAddress> expected;
};

TEST(BrokerAddresses, AreReadWithTheirDefaultPorts) {
    const std::vector<AddressCase> cases{
        {"mqtt://localhost", BrokerAddress{false, "localhost", 1883}},
        {"mqtts://broker.plant", BrokerAddress{true, "broker.plant", 8883}},
        {"mqtt://10.0.0.5:1884", BrokerAddress{false, "10.0.0.5", 1884}},
        {"mqtt://[::1]:1885", BrokerAddress{false, "::1", 1885}},
        {"mqtt://", std::nullopt},
        {"mqtt://host:", std::nullopt},
        {"mqtt://host:0", std::nullopt},
        {"mqtt://host/path", std::nullopt},
        {"mqtt://us er@host", std::nullopt},
        {"mqtt://[::1", std::nullopt},
        {"http://host", std::nullopt},
    };
    for (const AddressCase& c : cases) {
        const std::optional<BrokerAddress> address = parseBrokerAddress(c.url);
        // Presence is compared first and a mismatch ends the test, so where address is set below,
        // c.expected is set too and can be dereferenced.
        ASSERT_EQ(address.has_value(), c.expected.has_value()) << c.url;
        if (address) {
            EXPECT_EQ(address->tls, c.expected->tls) << c.url;
            EXPECT_EQ(address->host, c.expected->host) << c.url;
            EXPECT_EQ(address->port, c.expected->port) << c.url;
        }
    }
}

TEST(TopicNames, AreMadeSafeFromThePortsName) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"COM3", "COM3"},
        {"/dev/ttyUSB0", "dev_ttyUSB0"},
        {"tcp://10.0.0.5:4001", "tcp_10.0.0.5_4001"},
        {"a+b#c", "a_b_c"},
        {"///", "bus"},
        {std::string("x\0y", 3), "x_y"},
        {"Zähler", "Z_hler"},
    };
    for (const auto& [name, safe] : cases) {
        EXPECT_EQ(topicSafe(name), safe) << name;
        EXPECT_TRUE(acceptableTopicName(topicSafe(name), false)) << name;
    }
    // With true a name may have several levels parted by slashes, but a level must not be empty,
    // and the + wildcard stays out.
    EXPECT_TRUE(acceptableTopicName("plant/hall-2", true));
    EXPECT_FALSE(acceptableTopicName("plant//hall", true));
    EXPECT_FALSE(acceptableTopicName("/plant", true));
    EXPECT_FALSE(acceptableTopicName("plant/+", true));
    EXPECT_FALSE(acceptableTopicName("", false));
}

// The process and the instrument have separate status topics. The discovery topic folds prefix,
// bus and address into a single level, where slashes and dots become underscores, because Home
// Assistant accepts only letters, digits, underscores and hyphens there.
TEST(Topics, OfOneBus) {
    const Topics topics("plant/hall-2", "tcp_10.0.0.5_4001");
    EXPECT_EQ(topics.reading(17), "plant/hall-2/tcp_10.0.0.5_4001/17");
    EXPECT_EQ(topics.instrumentStatus(17), "plant/hall-2/tcp_10.0.0.5_4001/17/status");
    EXPECT_EQ(topics.processStatus(), "plant/hall-2/tcp_10.0.0.5_4001/status");
    EXPECT_EQ(topics.discoveryConfig(17, "pressure"),
              "homeassistant/sensor/plant_hall-2_tcp_10_0_0_5_4001_17/pressure/config");
}

// Values have three decimals, 102.5 as 102.500. A missing value leaves its member out instead of
// writing null, and a failed poll carries an error in place of both values.
TEST(ReadingPayloads, HoldTheValuesOrTheCause) {
    EXPECT_EQ(readingPayload({"2026-12-17T10:00:00.123Z", 3, 102.5F, 21.25F, ""}),
              R"({"time":"2026-12-17T10:00:00.123Z","address":3,"pressure":102.500,)"
              R"("temperature":21.250})");
    EXPECT_EQ(readingPayload({"2026-12-17T10:00:00.123Z", 3, 102.5F, std::nullopt, ""}),
              R"({"time":"2026-12-17T10:00:00.123Z","address":3,"pressure":102.500})");
    EXPECT_EQ(readingPayload({"2026-12-17T10:00:00.123Z", 9, std::nullopt, std::nullopt,
                              "a reply with a bad CRC \"x\""}),
              R"({"time":"2026-12-17T10:00:00.123Z","address":9,)"
              R"("error":"a reply with a bad CRC \"x\""})");
}

// Only fragments are looked for, so the order of the members is free. With availability_mode all,
// Home Assistant takes the sensor as available only while both status topics say so.
TEST(DiscoveryPayloads, NameTopicsUnitAndAvailability) {
    const Topics topics("orvell", "COM1");
    const std::string config = discoveryPayload(topics, 3, "temperature", "°C");
    for (const char* part :
         {R"("unique_id":"orvell_COM1_3_temperature")", R"("state_topic":"orvell/COM1/3")",
          R"("unit_of_measurement":"°C")", R"("device_class":"temperature")",
          R"("availability_mode":"all")",
          R"("availability":[{"topic":"orvell/COM1/status"},{"topic":"orvell/COM1/3/status"}])",
          R"("identifiers":["orvell_COM1_3"])"}) {
        EXPECT_NE(config.find(part), std::string::npos) << part << " in " << config;
    }
}

// Makes a message that the queue counts as a reading. The number as payload shows which readings
// survived and in what order.
Message reading(int n) { return {"t", std::to_string(n), false, true}; }

// push returns true when something had to go to make room, while droppedReadings counts readings
// alone. With a bound of 3, reading 3 pushes out the status and the count stays 0; reading 4
// pushes out reading 1 and the count becomes 1.
TEST(PublishQueue, DropsTheOldestPastItsBound) {
    PublishQueue queue(3);
    EXPECT_FALSE(queue.push({"status", "online", true, false}));
    EXPECT_FALSE(queue.push(reading(1)));
    EXPECT_FALSE(queue.push(reading(2)));
    EXPECT_TRUE(queue.push(reading(3)));  // the status goes: no reading dropped
    EXPECT_EQ(queue.droppedReadings(), 0);
    EXPECT_TRUE(queue.push(reading(4)));
    EXPECT_EQ(queue.droppedReadings(), 1);
    EXPECT_EQ(queue.readings(), 3U);
    // A message taken out can be put back at the front without losing its turn: 2 comes out first
    // again, before 3 and 4.
    Message first = queue.pop();
    EXPECT_EQ(first.payload, "2");
    queue.pushFront(std::move(first));
    std::vector<std::string> order;
    while (!queue.empty()) {
        order.push_back(queue.pop().payload);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"2", "3", "4"}));
    EXPECT_EQ(queue.readings(), 0U);
}

// The bound is the number of instruments times the rounds in an hour, rounded up: 3600 s / 7 s is
// 514.3, so 515 rounds. An interval of a day still leaves room for one round.
TEST(PublishQueue, HoldsAnHourOfTheWatchedSetByDefault) {
    EXPECT_EQ(defaultQueueBound(30, 1000ms), 30U * 3600);
    EXPECT_EQ(defaultQueueBound(2, 7000ms), 2U * 515);  // a last round begun within the hour
    EXPECT_EQ(defaultQueueBound(1, 24h), 1U);
}

// afterPoll gives a status only when it changes. The state is unknown at first, so the first reply
// says online after just two misses. Later the third miss in a row says offline, and the fourth
// adds nothing.
TEST(InstrumentAvailability, OfflineAfterThreeMissesOnlineAtTheNextReply) {
    InstrumentAvailability availability;
    std::vector<std::string> said;
    for (const bool answered : {false, false, true, true, false, false, false, false, true}) {
        const auto status = availability.afterPoll(answered);
        said.push_back(status ? std::string(*status) : "-");
    }
    EXPECT_EQ(said, (std::vector<std::string>{"-", "-", "online", "-", "-", "-", "offline", "-",
                                              "online"}));
    // An instrument that has never replied is also called offline, but not before its third miss.
    InstrumentAvailability silent;
    EXPECT_FALSE(silent.afterPoll(false));
    EXPECT_FALSE(silent.afterPoll(false));
    EXPECT_EQ(silent.afterPoll(false), "offline");
}

// Time is handed in, not read from a clock, so the tests need not wait. notices_ remembers between
// calls what it has said. start_ must stay declared before notices_, since members are initialised
// in that order and notices_ is built from it.
class Notices : public testing::Test {
  protected:
    using Clock = BrokerNotices::Clock;
    const Clock::time_point start_{};
    BrokerNotices notices_{"mqtt://b", 100, start_};
    DeliveryState state_;

    std::vector<std::string> at(std::chrono::milliseconds elapsed) {
        return notices_.news(state_, start_ + elapsed);
    }
};

TEST_F(Notices, SayALossAndAReturnOnceEach) {
    state_.connected = true;
    state_.connects = 1;
    EXPECT_TRUE(at(100ms).empty());
    state_ = {.connected = false, .connects = 1, .losses = 1, .lossCause = "lost"};
    EXPECT_EQ(at(200ms), (std::vector<std::string>{
                             "the broker mqtt://b is out of reach (lost); polling goes on, "
                             "readings wait in memory (up to 100)"}));
    state_.waitingReadings = 7;
    EXPECT_TRUE(at(5s).empty());
    state_.connected = true;
    state_.connects = 2;
    // The notice of the return takes its number from here, not from the 7 still in
    // waitingReadings.
    state_.waitingAtReturn = 12;
    EXPECT_EQ(at(6s), (std::vector<std::string>{
                          "the broker mqtt://b is back; 12 readings waiting go out"}));
    EXPECT_TRUE(at(7s).empty());
}

// A broker not yet reached is reported at 3 s, not at 2.9 s, and a cause learnt afterwards does
// not repeat the notice. The first dropped reading is news, the next 49 are not, but the return
// names all 50. Even a first connection counts as a return once the broker was called out of
// reach.
TEST_F(Notices, SayABrokerOutOfReachAtTheStartAfterAGrace) {
    EXPECT_TRUE(at(2900ms).empty());
    EXPECT_EQ(at(3s), (std::vector<std::string>{"the broker mqtt://b is out of reach; polling "
                                                "goes on, readings wait in memory (up to 100)"}));
    EXPECT_TRUE(at(10s).empty());
    state_.lossCause = "Connection refused";
    state_.droppedReadings = 1;
    EXPECT_EQ(at(11s), (std::vector<std::string>{"the queue for the broker is full (100 "
                                                 "readings): the oldest are dropped"}));
    state_.droppedReadings = 50;
    EXPECT_TRUE(at(12s).empty());
    state_ = {.connected = true, .connects = 1, .droppedReadings = 50, .waitingAtReturn = 100};
    EXPECT_EQ(at(13s), (std::vector<std::string>{"the broker mqtt://b is back; 100 readings "
                                                 "waiting go out, 50 dropped while it was away"}));
}

TEST_F(Notices, NameWhyTheFirstAttemptsFailed) {
    state_.lossCause = "A TLS error occurred.";
    EXPECT_EQ(at(3s), (std::vector<std::string>{"the broker mqtt://b is out of reach (A TLS error "
                                                "occurred.); polling goes on, readings wait in "
                                                "memory (up to 100)"}));
}

// connected is true at both calls, so the flag alone shows nothing. The counters, losses from 0 to
// 1 and connects from 1 to 2, reveal what happened in between.
TEST_F(Notices, SayALossAndReturnWithinOneRound) {
    state_ = {.connected = true, .connects = 1};
    EXPECT_TRUE(at(1s).empty());
    state_ = {.connected = true, .connects = 2, .losses = 1, .lossCause = "lost"};
    EXPECT_EQ(at(2s).size(), 2U);
}

// With nothing undelivered the text is empty. Otherwise the total is the sum of the three causes,
// 6 + 4 + 1 = 11, and the time passed in is named beside the readings still waiting.
TEST(UndeliveredReadings, AreNamedWithTheirCauses) {
    EXPECT_EQ(undeliveredText("mqtt://b", {}, 10s), "");
    DeliveryState state{.waitingReadings = 4, .droppedReadings = 6, .lostReadings = 1};
    EXPECT_EQ(undeliveredText("mqtt://b", state, 10s),
              "11 readings were never delivered to mqtt://b (6 dropped from the full queue, 4 "
              "still waiting after 10 s, 1 at QoS 0 lost with the connection)");
}

}  // namespace
}  // namespace orvell::cli
