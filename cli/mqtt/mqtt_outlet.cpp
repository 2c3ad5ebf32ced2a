/*
 * Carries a watch's polls to the broker and, separately, removes discovery configs.
 * MqttOutlet::start turns the arguments into topics and session settings, starts the session and
 * gives it to the outlet. From then on polled and notPolled post messages to the session, while
 * sayNews, refusal and finish read its state back. finish belongs at the end of a normal watch;
 * without it the destructor posts the "offline" status itself.
 */
#include "cli/mqtt/mqtt_outlet.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <fstream>

#include "cli/exit_status.h"

namespace orvell::cli {

namespace {

using Clock = std::chrono::steady_clock;

// A name from --mqtt-bus was checked when the option was applied and is used as it stands; the
// port's text has to pass through topicSafe first.
std::string busName(const Arguments& a) {
    return a.mqtt.bus ? *a.mqtt.bus : topicSafe(a.portText);
}

// The password: the first line of --mqtt-password-file, or ORVELL_MQTT_PASSWORD.
// Never said: a fault names the file only.
std::optional<std::string> password(const MqttChoice& choice, std::string& problem) {
    // The file takes precedence over the environment. An empty file fails at getline and is a
    // fault, whereas an empty first line gives an empty password.
    if (choice.passwordFile) {
        std::ifstream file(*choice.passwordFile);
        std::string line;
        if (!file || !std::getline(file, line)) {
            problem = "--mqtt-password-file " + *choice.passwordFile + " cannot be read";
            return std::nullopt;
        }
        // getline removes only the line feed, so a file with CRLF line ends would otherwise add a
        // carriage return to the password.
        if (line.ends_with('\r')) {
            line.pop_back();
        }
        return line;
    }
    const char* fromEnvironment = std::getenv("ORVELL_MQTT_PASSWORD");
    // The variable counts only when a user is given, so one that happens to be set does not turn
    // an anonymous login into one with a password.
    if (choice.user && fromEnvironment != nullptr) {
        return std::string(fromEnvironment);
    }
    return std::nullopt;
}

std::vector<std::string_view> quantities(const MqttChoice& choice) {
    if (choice.temperature) {
        return {"pressure", "temperature"};
    }
    return {"pressure"};
}

// The broker keeps the session of a client id (so that what was on its way
// survives a restart of the broker); a run of its own id, so that a new run
// never meets the packet ids of a killed one's session, which the broker would
// take for repeats and drop.
std::string clientId(const Topics& topics) {
    std::random_device random;
    // Eight hexadecimal digits and the terminating null: a random 0x2a becomes "0000002a".
    std::array<char, 9> suffix{};
    std::snprintf(suffix.data(), suffix.size(), "%08x", random());
    return "orvell-cli-" + topics.id() + "-" + suffix.data();
}

// The session's settings; the fault in `problem` when the password cannot be read.
SessionSettings sessionSettings(const Arguments& a, const Topics& topics, std::size_t bound,
                                std::string& problem) {
    const MqttChoice& choice = a.mqtt;
    SessionSettings settings;
    settings.broker = *parseBrokerAddress(choice.url);
    settings.clientId = clientId(topics);
    settings.user = choice.user;
    // No password and an unreadable file both give an empty optional here. Only `problem` tells
    // them apart, so callers test it before they start a session.
    settings.password = password(choice, problem);
    settings.caFile = choice.caFile;
    settings.certFile = choice.certFile;
    settings.keyFile = choice.keyFile;
    settings.qos = choice.qos;
    settings.bound = bound;
    return settings;
}

std::string refusalText(const std::string& url, const std::string& reason) {
    return "the broker " + url + " refused the login: " + reason;
}

}  // namespace

MqttOutlet::MqttOutlet(const Arguments& a, Topics topics, std::unique_ptr<BrokerSession> session,
                       std::size_t bound)
    : url_(a.mqtt.url),
      drain_(a.mqtt.drain),
      topics_(std::move(topics)),
      session_(std::move(session)),
      notices_(a.mqtt.url, bound, Clock::now()) {}

// `problem` must be empty on entry, because any text in it after sessionSettings is taken as a
// failure. A broker that is merely out of reach does not fail the start; a refused login does.
std::unique_ptr<MqttOutlet> MqttOutlet::start(const Arguments& a, std::string& problem) {
    Topics topics(a.mqtt.prefix, busName(a));
    const std::size_t bound =
        a.mqtt.queue ? static_cast<std::size_t>(*a.mqtt.queue)
                     : defaultQueueBound(a.addresses.size(), a.period);
    SessionSettings settings = sessionSettings(a, topics, bound, problem);
    if (!problem.empty()) {
        return nullptr;
    }
    // The broker publishes the will itself when the connection breaks without a proper disconnect.
    // It shares its retained topic with "online", so whichever came last is what a new subscriber
    // sees.
    settings.will = Message{topics.processStatus(), "offline", true};
    settings.onConnect.push_back({topics.processStatus(), "online", true});
    if (a.mqtt.discovery) {
        for (const std::uint8_t address : a.addresses) {
            for (const std::string_view quantity : quantities(a.mqtt)) {
                settings.onConnect.push_back(
                    {topics.discoveryConfig(address, quantity),
                     discoveryPayload(topics, address, quantity,
                                      quantity == "pressure" ? a.mqtt.unit : "°C"),
                     true});
            }
        }
    }
    std::unique_ptr<BrokerSession> session = BrokerSession::start(std::move(settings), problem);
    if (!session) {
        return nullptr;
    }
    // The settings and the session's messages were built from `topics` before this point, since
    // the move empties it.
    std::unique_ptr<MqttOutlet> outlet(
        new MqttOutlet(a, std::move(topics), std::move(session), bound));
    // Waits no longer than the grace period, so that a refusal known by then can be reported as a
    // failed start.
    outlet->session_->awaitConnection(Clock::now() + BrokerNotices::kGraceAtStart);
    if (auto refusal = outlet->refusal()) {
        problem = std::move(*refusal);
        return nullptr;
    }
    return outlet;
}

// A failed poll is posted too, with its error as payload. The reading is not retained but counts
// as a reading if it is lost; the status below is the reverse.
void MqttOutlet::polled(const PollOutcome& outcome) {
    session_->post({topics_.reading(outcome.address), readingPayload(outcome), false, true});
    statusChange(outcome.address, outcome.pressure.has_value());
}

void MqttOutlet::notPolled(std::uint8_t address) { statusChange(address, false); }

void MqttOutlet::statusChange(std::uint8_t address, bool answered) {
    // The first poll of an address creates its entry in the map. A message goes out only when
    // afterPoll returns a status, not after each poll.
    if (const auto status = availability_[address].afterPoll(answered)) {
        session_->post({topics_.instrumentStatus(address), std::string(*status), true, false});
    }
}

void MqttOutlet::sayNews(std::ostream& err) {
    for (const std::string& line : notices_.news(session_->state(), Clock::now())) {
        err << "orvell-cli: " << line << "\n" << std::flush;
    }
}

std::optional<std::string> MqttOutlet::refusal() const {
    if (const auto reason = session_->state().refusal) {
        return refusalText(url_, *reason);
    }
    return std::nullopt;
}

MqttOutlet::~MqttOutlet() {
    if (!offlineSaid_) {
        session_->post({topics_.processStatus(), "offline", true, false});
        session_->awaitDelivery(Clock::now() + std::chrono::seconds(1));
    }
}

int MqttOutlet::finish(std::ostream& err, int status) {
    // Posted after the last readings and before the wait, so the drain time covers it as well. The
    // flag then keeps the destructor from posting it a second time.
    session_->post({topics_.processStatus(), "offline", true, false});
    offlineSaid_ = true;
    session_->awaitDelivery(Clock::now() + drain_);
    sayNews(err);
    const DeliveryState state = session_->state();
    // The refusal is tested first because it explains why readings are still waiting. Either
    // failure replaces the watch's own status.
    if (state.refusal) {
        err << "orvell-cli: " << refusalText(url_, *state.refusal) << "\n" << std::flush;
        return kBadUsage;
    }
    const std::string undelivered = undeliveredText(url_, state, drain_);
    if (!undelivered.empty()) {
        err << "orvell-cli: " << undelivered << "\n" << std::flush;
        return kBadUsage;
    }
    return status;
}

int removeDiscovery(const Arguments& a, std::ostream& err) {
    const Topics topics(a.mqtt.prefix, busName(a));
    std::string problem;
    // Two messages for each address, so three instruments need room for six, the number posted
    // below.
    SessionSettings settings = sessionSettings(a, topics, a.addresses.size() * 2, problem);
    std::unique_ptr<BrokerSession> session;
    if (problem.empty()) {
        session = BrokerSession::start(std::move(settings), problem);
    }
    if (!session) {
        err << "orvell-cli: " << problem << "\n" << std::flush;
        return kBadUsage;
    }
    for (const std::uint8_t address : a.addresses) {
        // Both quantities are removed whatever --mqtt-temperature says, as an earlier run may have
        // published the temperature too.
        for (const std::string_view quantity : {"pressure", "temperature"}) {
            // Marked as a reading, although it is none, so that waitingReadings counts the
            // removals still undelivered.
            session->post({topics.discoveryConfig(address, quantity), "", true, true});
        }
    }
    // With --mqtt-drain 0 the grace period still applies; otherwise there would be no time to
    // connect at all.
    session->awaitDelivery(Clock::now() + std::max(a.mqtt.drain, BrokerNotices::kGraceAtStart));
    const DeliveryState state = session->state();
    if (state.refusal) {
        err << "orvell-cli: " << refusalText(a.mqtt.url, *state.refusal) << "\n" << std::flush;
        return kBadUsage;
    }
    if (state.waitingReadings > 0) {
        err << "orvell-cli: the broker " << a.mqtt.url << " did not take the removal of "
            << state.waitingReadings << " discovery configs\n"
            << std::flush;
        return kBadUsage;
    }
    err << "orvell-cli: the discovery configs of " << a.addresses.size()
        << " instruments are removed from " << a.mqtt.url << "\n"
        << std::flush;
    return kDone;
}

}  // namespace orvell::cli
