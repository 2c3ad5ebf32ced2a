// orvell-cli watch into a real broker (Debian's mosquitto, started here on a free loopback
// port), heard by a subscriber of libmosquitto's making.
#include <signal.h>
#include <stdlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "cli/exit_status.h"
#include "cli/mqtt/topics.h"
#include "tests/cli/cli_on_bus.h"
#include "tests/support/child_process.h"
#include "tests/support/foreign_rtu_device.h"
#include "tests/support/mosquitto_broker.h"
#include "tests/support/mqtt_subscriber.h"

namespace orvell::cli::test {
namespace {

namespace fs = std::filesystem;
using Received = MqttSubscriber::Received;

std::string contents(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// The "time" of a reading's payload.
std::string timeOf(const std::string& payload) {
    const std::string key = "{\"time\":\"";
    return payload.starts_with(key) ? payload.substr(key.size(), 24) : std::string{};
}

// The time stamps of the watch's text output, one a round.
std::vector<std::string> roundTimes(const std::string& out) {
    std::vector<std::string> times;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        times.push_back(line.substr(0, 24));
    }
    return times;
}

std::vector<std::string> timesOf(const std::vector<std::string>& payloads) {
    std::vector<std::string> times;
    std::transform(payloads.begin(), payloads.end(), std::back_inserter(times), timeOf);
    return times;
}

std::size_t countOn(const std::vector<Received>& messages, const std::string& topic) {
    return static_cast<std::size_t>(std::count_if(
        messages.begin(), messages.end(), [&](const Received& m) { return m.topic == topic; }));
}

// Transmitter 17 answers late, as many in the field do, and is warmer than 3.
Transmitter lateAndWarm() {
    Transmitter transmitter = transmitterAt(17);
    transmitter.latency = {std::chrono::milliseconds(20), std::chrono::milliseconds(120)};
    transmitter.temperature = 21.5F;
    return transmitter;
}

class CliMqtt : public testing::Test {
  protected:
    CliOnBus bus_{{transmitterAt(3), lateAndWarm()}};
    const fs::path out_ = bus_.folder().root() / "out.txt";
    const fs::path err_ = bus_.folder().root() / "err.txt";
    MosquittoBroker broker_{bus_.folder().root() / "broker"};
};

// Every poll is one message on PREFIX/BUS/ADDRESS: the values read, or the cause of a failed
// poll and no value; the statuses are retained: the process's online while it runs and offline
// at its end, a silent instrument's offline after its third missed poll.
TEST_F(CliMqtt, PublishesReadingsFailedPollsAndStatuses) {
    MqttSubscriber subscriber(broker_.port(), "#", "logger");
    ASSERT_TRUE(subscriber.subscribed());
    const CliRun run = bus_.run({"watch", "COM1", "3", "17", "9", "--count", "4", "--period-ms",
                                 "50", "--timeout-ms", "300", "--mqtt", broker_.url(),
                                 "--mqtt-temperature"});
    EXPECT_EQ(run.status, kNoAnswer) << "9 never answered: " << run.err;
    ASSERT_TRUE(subscriber.waitFor([](const std::vector<Received>& messages) {
        return countOn(messages, "orvell/COM1/status") == 2;
    })) << run.err;
    const std::vector<std::string> times = roundTimes(run.out);
    ASSERT_EQ(times.size(), 4U) << run.out;
    const std::vector<std::string> threes = subscriber.payloadsOn("orvell/COM1/3");
    ASSERT_EQ(threes.size(), 4U);
    EXPECT_EQ(timesOf(threes), times);
    EXPECT_TRUE(threes[0].starts_with("{\"time\":\"" + times[0] + "\",\"address\":3,\"pressure\":1"))
        << threes[0];
    EXPECT_TRUE(threes[0].ends_with(",\"temperature\":25.000}")) << threes[0];
    const std::vector<std::string> seventeens = subscriber.payloadsOn("orvell/COM1/17");
    ASSERT_EQ(seventeens.size(), 4U);
    EXPECT_TRUE(seventeens[3].ends_with(",\"temperature\":21.500}")) << seventeens[3];
    const std::vector<std::string> nines = subscriber.payloadsOn("orvell/COM1/9");
    ASSERT_EQ(nines.size(), 4U);
    EXPECT_EQ(nines[1], "{\"time\":\"" + times[1] +
                            "\",\"address\":9,\"error\":\"no reply within 300 ms\"}");
    EXPECT_EQ(subscriber.payloadsOn("orvell/COM1/status"),
              (std::vector<std::string>{"online", "offline"}));
    EXPECT_EQ(subscriber.payloadsOn("orvell/COM1/3/status"), std::vector<std::string>{"online"});
    EXPECT_EQ(subscriber.payloadsOn("orvell/COM1/9/status"), std::vector<std::string>{"offline"});

    // A logger that comes later gets the retained statuses, and no reading.
    MqttSubscriber later(broker_.port(), "orvell/#", "later");
    ASSERT_TRUE(later.subscribed());
    ASSERT_TRUE(later.waitFor([](const std::vector<Received>& messages) {
        return messages.size() == 4;
    })) << later.received().size();
    for (const Received& message : later.received()) {
        EXPECT_TRUE(message.retained) << message.topic;
        EXPECT_TRUE(message.topic.ends_with("/status")) << message.topic;
    }
}

// A watch that ends on a failure (its output cannot be written) says offline all the same.
TEST_F(CliMqtt, AWatchEndedByAFailureSaysOffline) {
    MqttSubscriber subscriber(broker_.port(), "orvell/COM1/status", "logger");
    ASSERT_TRUE(subscriber.subscribed());
    ChildProcess cli({ORVELL_CLI_PROGRAM, "watch", "COM1", "3", "--mqtt", broker_.url()},
                     "/dev/full", err_);
    EXPECT_EQ(cli.exitStatus(), kBadUsage);
    EXPECT_TRUE(contains(contents(err_), "standard output cannot be written")) << contents(err_);
    ASSERT_TRUE(subscriber.waitFor(
        [](const std::vector<Received>& messages) { return messages.size() >= 2; }));
    EXPECT_EQ(subscriber.payloadsOn("orvell/COM1/status"),
              (std::vector<std::string>{"online", "offline"}));
}

// --mqtt-prefix and --mqtt-bus name the topics; a device path is made topic-safe.
TEST_F(CliMqtt, NamesTheTopicsAsAsked) {
    MqttSubscriber subscriber(broker_.port(), "#", "logger");
    ASSERT_TRUE(subscriber.subscribed());
    const std::string device = (bus_.folder().ports() / "COM1").string();
    EXPECT_EQ(bus_.run({"watch", "COM1", "3", "--count", "1", "--mqtt", broker_.url(),
                        "--mqtt-prefix", "plant/hall-2", "--mqtt-bus", "line_a"})
                  .status,
              kDone);
    EXPECT_EQ(bus_.run({"watch", device, "3", "--count", "1", "--mqtt", broker_.url()}).status,
              kDone);
    const std::string pathTopic = "orvell/" + topicSafe(device) + "/3";
    ASSERT_TRUE(subscriber.waitFor([&](const std::vector<Received>& messages) {
        return countOn(messages, pathTopic) == 1 &&
               countOn(messages, "plant/hall-2/line_a/3") == 1;
    })) << pathTopic;
    EXPECT_FALSE(contains(pathTopic, "//"));
}

// A device of other makers (libmodbus's server) knows no temperature query: its readings go
// out with the pressure alone.
TEST_F(CliMqtt, PublishesAForeignDevicesReadings) {
    orvell::test::ForeignDeviceOptions options;
    options.address = 7;
    options.value = 42.5F;
    const orvell::test::ForeignRtuDevice device(options);
    MqttSubscriber subscriber(broker_.port(), "orvell/#", "logger");
    ASSERT_TRUE(subscriber.subscribed());
    const CliRun run = bus_.run({"watch", device.device(), "7", "--count", "2", "--timeout-ms",
                                 "100", "--mqtt", broker_.url(), "--mqtt-bus", "gateway",
                                 "--mqtt-temperature"});
    EXPECT_EQ(run.status, kDone) << run.err;
    ASSERT_TRUE(subscriber.waitFor([](const std::vector<Received>& messages) {
        return countOn(messages, "orvell/gateway/7") == 2;
    }));
    for (const std::string& payload : subscriber.payloadsOn("orvell/gateway/7")) {
        EXPECT_TRUE(payload.ends_with(",\"address\":7,\"pressure\":42.500}")) << payload;
    }
}

// Killed outright, the process cannot say it ends: the broker's last will says offline.
TEST_F(CliMqtt, TheLastWillSaysOfflineWhenTheProcessIsKilled) {
    MqttSubscriber subscriber(broker_.port(), "orvell/COM1/status", "logger");
    ASSERT_TRUE(subscriber.subscribed());
    ChildProcess cli({ORVELL_CLI_PROGRAM, "watch", "COM1", "3", "--period-ms", "100", "--mqtt",
                      broker_.url()},
                     out_, err_);
    ASSERT_TRUE(subscriber.waitFor(
        [](const std::vector<Received>& messages) { return messages.size() == 1; }));
    kill(cli.pid(), SIGKILL);
    EXPECT_EQ(cli.exitStatus(), 128 + SIGKILL);
    ASSERT_TRUE(subscriber.waitFor(
        [](const std::vector<Received>& messages) { return messages.size() == 2; },
        std::chrono::seconds(60)));
    EXPECT_EQ(subscriber.payloadsOn("orvell/COM1/status"),
              (std::vector<std::string>{"online", "offline"}));
    MqttSubscriber later(broker_.port(), "orvell/COM1/status", "later");
    ASSERT_TRUE(later.waitFor(
        [](const std::vector<Received>& messages) { return messages.size() == 1; }));
    EXPECT_EQ(later.received().front().payload, "offline");
    EXPECT_TRUE(later.received().front().retained);
}

// The broker stopped for ten seconds in the middle of a watch and started again: polling goes
// on, every reading taken meanwhile arrives once, in order, at QoS 2; the loss and the return
// are said once each, and the watch ends with status 0.
TEST_F(CliMqtt, EveryReadingArrivesOnceInOrderThroughABrokerRestart) {
    MqttSubscriber subscriber(broker_.port(), "orvell/COM1/3", "logger");
    ASSERT_TRUE(subscriber.subscribed());
    ChildProcess cli({ORVELL_CLI_PROGRAM, "watch", "COM1", "3", "--period-ms", "100",
                      "--timeout-ms", "300", "--mqtt", broker_.url(), "--mqtt-qos", "2"},
                     out_, err_);
    ASSERT_TRUE(subscriber.waitFor(
        [](const std::vector<Received>& messages) { return messages.size() >= 10; }));
    broker_.stop();
    const std::size_t roundsBefore = roundTimes(contents(out_)).size();
    std::this_thread::sleep_for(std::chrono::seconds(10));
    EXPECT_GE(roundTimes(contents(out_)).size(), roundsBefore + 50) << "polling went on";
    EXPECT_TRUE(contains(contents(err_), "is out of reach")) << contents(err_);
    broker_.start();
    std::size_t roundsTaken = 0;
    ASSERT_TRUE(subscriber.waitFor(
        [&](const std::vector<Received>& messages) {
            roundsTaken = roundTimes(contents(out_)).size();
            return messages.size() >= roundsTaken;
        },
        std::chrono::seconds(20)))
        << contents(err_);
    kill(cli.pid(), SIGTERM);
    EXPECT_EQ(cli.exitStatus(), kDone) << contents(err_);
    ASSERT_TRUE(subscriber.waitFor([&](const std::vector<Received>& messages) {
        return messages.size() >= roundTimes(contents(out_)).size();
    }));
    EXPECT_EQ(timesOf(subscriber.payloadsOn("orvell/COM1/3")), roundTimes(contents(out_)));
    const std::string err = contents(err_);
    EXPECT_EQ(occurrences(err, " is out of reach "), 1U) << err;
    EXPECT_EQ(occurrences(err, " is back; "), 1U) << err;
}

// A broker out of reach at the start: polling goes on and says so; what waits when the watch
// ends is never delivered, and the exit status names it.
TEST_F(CliMqtt, ABrokerOutOfReachAtTheStartIsSaidAndItsReadingsCounted) {
    broker_.stop();
    const CliRun run = bus_.run({"watch", "COM1", "3", "--count", "3", "--period-ms", "20",
                                 "--mqtt", broker_.url(), "--mqtt-drain", "1"});
    EXPECT_EQ(run.status, kBadUsage);
    EXPECT_EQ(roundTimes(run.out).size(), 3U);
    EXPECT_TRUE(contains(run.err, "the broker " + broker_.url() +
                                      " is out of reach (Connection refused); polling goes on, "
                                      "readings wait in memory"))
        << run.err;
    EXPECT_TRUE(contains(run.err, "3 readings were never delivered to " + broker_.url() +
                                      " (0 dropped from the full queue, 3 still waiting after 1 s)"))
        << run.err;
}

// Past --mqtt-queue the oldest readings go: counted and said, while the newest arrive in order
// once the broker is back.
TEST_F(CliMqtt, AFullQueueDropsTheOldestAndSaysHowMany) {
    // The logger's session, kept by the broker, takes what comes before it is back itself.
    MqttSubscriber subscriber(broker_.port(), "orvell/COM1/3", "logger");
    ASSERT_TRUE(subscriber.subscribed());
    broker_.stop();
    MosquittoBroker& broker = broker_;
    ChildProcess cli({ORVELL_CLI_PROGRAM, "watch", "COM1", "3", "--period-ms", "50", "--mqtt",
                      broker.url(), "--mqtt-queue", "5"},
                     out_, err_);
    const auto said = [&](const std::string& part) {
        for (int i = 0; i < 1000 && !contains(contents(err_), part); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return contains(contents(err_), part);
    };
    ASSERT_TRUE(said("the oldest are dropped")) << contents(err_);
    broker.start();
    ASSERT_TRUE(said("is back")) << contents(err_);
    kill(cli.pid(), SIGTERM);
    EXPECT_EQ(cli.exitStatus(), kBadUsage) << contents(err_);
    const std::string err = contents(err_);
    EXPECT_TRUE(contains(err, "the queue for the broker is full (5 readings): the oldest are "
                              "dropped"))
        << err;
    EXPECT_TRUE(contains(err, " dropped while it was away")) << err;
    EXPECT_TRUE(contains(err, " readings were never delivered to " + broker.url() + " (")) << err;
    // What arrived is the newest of the rounds, in order, with no gap after the first.
    const std::vector<std::string> rounds = roundTimes(contents(out_));
    ASSERT_TRUE(subscriber.waitFor([&](const std::vector<Received>& messages) {
        return !messages.empty() && timeOf(messages.back().payload) == rounds.back();
    }));
    const std::vector<std::string> arrived = timesOf(subscriber.payloadsOn("orvell/COM1/3"));
    ASSERT_FALSE(arrived.empty());
    const auto first = std::find(rounds.begin(), rounds.end(), arrived.front());
    ASSERT_NE(first, rounds.end());
    EXPECT_GT(first - rounds.begin(), 0) << "the oldest were dropped";
    EXPECT_TRUE(std::equal(arrived.begin(), arrived.end(), first, rounds.end()));
}

// A refused login names the broker's reason and ends with status 2; the password is never
// shown. The right one, from a file, is taken.
TEST_F(CliMqtt, AWrongPasswordIsRefusedAndNeverShown) {
    const fs::path folder = bus_.folder().root() / "guarded";
    fs::create_directories(folder);
    const fs::path passwords = folder / "passwords";
    ASSERT_EQ(std::system(("mosquitto_passwd -b -c " + passwords.string() +
                           " plant s3cret-right >/dev/null 2>&1")
                              .c_str()),
              0);
    MosquittoBroker guarded(folder,
                            "allow_anonymous false\npassword_file " + passwords.string() + "\n");
    setenv("ORVELL_MQTT_PASSWORD", "w0ng-pass", 1);
    const CliRun refused = bus_.run({"watch", "COM1", "3", "--count", "2", "--mqtt",
                                     guarded.url(), "--mqtt-user", "plant", "--trace"});
    unsetenv("ORVELL_MQTT_PASSWORD");
    EXPECT_EQ(refused.status, kBadUsage);
    EXPECT_EQ(refused.err, "orvell-cli: the broker " + guarded.url() +
                               " refused the login: Connection Refused: not authorised.\n");
    EXPECT_TRUE(refused.out.empty()) << refused.out;

    const fs::path file = folder / "password";
    std::ofstream(file) << "s3cret-right\n";
    const CliRun taken =
        bus_.run({"watch", "COM1", "3", "--count", "2", "--mqtt", guarded.url(), "--mqtt-user",
                  "plant", "--mqtt-password-file", file.string(), "--trace"});
    EXPECT_EQ(taken.status, kDone) << taken.err;
    EXPECT_FALSE(contains(taken.out + taken.err, "s3cret")) << taken.err;
}

// The test's own CAs in `folder`: plant-ca (ca.pem) signed the broker's certificate
// (server.pem, for 127.0.0.1) and a client's (client.pem, client.key); other-ca (other.pem)
// signed nothing here. The files' paths begin with the string returned.
std::string makeCertificates(const fs::path& folder) {
    fs::create_directories(folder);
    const std::string f = folder.string() + "/";
    const std::string key = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1";
    const std::string quiet = " >/dev/null 2>&1";
    const auto signedByCa = [&](const std::string& name, const std::string& subject,
                                const std::string& extensions) {
        return " && openssl req" + key + " -keyout " + f + name + ".key -out " + f + name +
               ".csr -subj " + subject + quiet + " && printf '" + extensions + "\\n' > " + f +
               name + ".ext && openssl x509 -req -in " + f + name + ".csr -CA " + f +
               "ca.pem -CAkey " + f + "ca.key -CAcreateserial -days 1 -extfile " + f + name +
               ".ext -out " + f + name + ".pem" + quiet;
    };
    const std::string commands =
        "openssl req -x509" + key + " -keyout " + f + "ca.key -out " + f +
        "ca.pem -subj /CN=plant-ca" + quiet + " && openssl req -x509" + key + " -keyout " + f +
        "other.key -out " + f + "other.pem -subj /CN=other-ca" + quiet +
        signedByCa("server", "/CN=127.0.0.1", "subjectAltName=IP:127.0.0.1") +
        signedByCa("client", "/CN=orvell-cli", "extendedKeyUsage=clientAuth");
    EXPECT_EQ(std::system(commands.c_str()), 0) << commands;
    return f;
}

// A broker with a TLS listener (the certificates of makeCertificates; `extra` lines of its own
// config) and a plain one for the subscriber, which hears orvell/#.
class CliMqttTls : public CliMqtt {
  protected:
    void startBroker(const std::string& extra) {
        const fs::path folder = bus_.folder().root() / "tls";
        f_ = makeCertificates(folder);
        const std::uint16_t plainPort = freeLoopbackPort();
        tls_ = std::make_unique<MosquittoBroker>(
            folder / "broker", "allow_anonymous true\ncafile " + f_ + "ca.pem\ncertfile " + f_ +
                                   "server.pem\nkeyfile " + f_ + "server.key\n" + extra +
                                   "listener " + std::to_string(plainPort) + " 127.0.0.1\n");
        url_ = "mqtts://127.0.0.1:" + std::to_string(tls_->port());
        subscriber_ = std::make_unique<MqttSubscriber>(plainPort, "orvell/#", "logger");
        ASSERT_TRUE(subscriber_->subscribed());
    }

    // A watch of two rounds, `options` added: it ends well and both readings are heard.
    void expectTaken(std::vector<std::string> options) {
        std::vector<std::string> args{"watch", "COM1", "3", "--count", "2", "--mqtt", url_};
        args.insert(args.end(), options.begin(), options.end());
        const CliRun run = bus_.run(args);
        EXPECT_EQ(run.status, kDone) << run.err;
        EXPECT_TRUE(subscriber_->waitFor([](const std::vector<Received>& messages) {
            return countOn(messages, "orvell/COM1/3") == 2;
        }));
    }

    // A watch of one round, `options` added: the broker out of reach for the `cause` said, its
    // reading never delivered.
    void expectOutOfReach(std::vector<std::string> options, const std::string& cause) {
        std::vector<std::string> args{"watch",  "COM1", "3",     "--count",        "1",
                                      "--mqtt", url_,   "--mqtt-drain", "0"};
        args.insert(args.end(), options.begin(), options.end());
        const CliRun run = bus_.run(args);
        EXPECT_EQ(run.status, kBadUsage);
        EXPECT_TRUE(contains(run.err, "the broker " + url_ + " is out of reach (")) << run.err;
        EXPECT_TRUE(contains(run.err, cause)) << run.err;
        EXPECT_TRUE(contains(run.err, "1 readings were never delivered")) << run.err;
    }

    std::string f_;  // where the certificates are
    std::unique_ptr<MosquittoBroker> tls_;
    std::string url_;
    std::unique_ptr<MqttSubscriber> subscriber_;
};

// mqtts: the broker's certificate checked against --mqtt-cafile; one that another CA signed
// leaves the broker out of reach, with the cause said.
TEST_F(CliMqttTls, PublishesToABrokerItsCaVouchesFor) {
    startBroker("");
    expectTaken({"--mqtt-cafile", f_ + "ca.pem"});
    expectOutOfReach({"--mqtt-cafile", f_ + "other.pem"}, "(A TLS error");
}

// A broker that requires a client certificate: one its CA signed (--mqtt-cert, --mqtt-key) is
// taken; without one the broker stays out of reach, and what is said names the certificate.
TEST_F(CliMqttTls, ABrokerThatRequiresAClientCertificateTakesOneItsCaSigned) {
    startBroker("require_certificate true\n");
    expectTaken({"--mqtt-cafile", f_ + "ca.pem", "--mqtt-cert", f_ + "client.pem", "--mqtt-key",
                 f_ + "client.key"});
    expectOutOfReach({"--mqtt-cafile", f_ + "ca.pem"}, "certificate required");
    EXPECT_EQ(countOn(subscriber_->received(), "orvell/COM1/3"), 2U);
}

// Home Assistant's discovery: one retained config per instrument and quantity, naming the
// reading's topic, the unit and both status topics; removed again by empty retained messages.
TEST_F(CliMqtt, PublishesAndRemovesHomeAssistantDiscovery) {
    const CliRun run = bus_.run({"watch", "COM1", "3", "17", "--count", "1", "--mqtt",
                                 broker_.url(), "--mqtt-discovery", "homeassistant",
                                 "--mqtt-temperature", "--mqtt-unit", "bar"});
    EXPECT_EQ(run.status, kDone) << run.err;
    {
        MqttSubscriber configs(broker_.port(), "homeassistant/#", "configs");
        ASSERT_TRUE(configs.waitFor(
            [](const std::vector<Received>& messages) { return messages.size() == 4; }));
        const std::vector<std::string> pressure =
            configs.payloadsOn("homeassistant/sensor/orvell_COM1_3/pressure/config");
        ASSERT_EQ(pressure.size(), 1U);
        for (const char* part :
             {"\"state_topic\":\"orvell/COM1/3\"", "\"unit_of_measurement\":\"bar\"",
              "\"device_class\":\"pressure\"", "{\"topic\":\"orvell/COM1/status\"}",
              "{\"topic\":\"orvell/COM1/3/status\"}", "\"unique_id\":\"orvell_COM1_3_pressure\"",
              "value_json.pressure"}) {
            EXPECT_TRUE(contains(pressure[0], part)) << part << " in " << pressure[0];
        }
        EXPECT_EQ(configs.payloadsOn("homeassistant/sensor/orvell_COM1_17/temperature/config")
                      .size(),
                  1U);
    }
    const CliRun removal = bus_.run({"watch", "COM1", "3", "17", "--mqtt", broker_.url(),
                                     "--mqtt-discovery-remove"});
    EXPECT_EQ(removal.status, kDone) << removal.err;
    MqttSubscriber after(broker_.port(), "homeassistant/#", "after");
    ASSERT_TRUE(after.subscribed());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(after.received().empty()) << after.received().front().topic;
}

}  // namespace
}  // namespace orvell::cli::test
