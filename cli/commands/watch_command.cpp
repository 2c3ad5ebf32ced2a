#include <algorithm>
#include <cerrno>
#include <fstream>
#include <memory>

#include "cli/commands/commands.h"
#include "cli/exchange/bus_link.h"
#include "cli/exchange/instrument.h"
#include "cli/exchange/open_port.h"
#include "cli/exchange/rest_until.h"
#include "cli/exit_status.h"
#include "cli/mqtt/mqtt_outlet.h"
#include "cli/output/csv_writer.h"
#include "cli/output/output.h"
#include "cli/output/time_stamp.h"
#include "cli/output/write_failure.h"
#include "cli/steps/command_bus.h"

namespace orvell::cli {

namespace {

using Clock = std::chrono::steady_clock;

// One poll as published: the value, the temperature where asked (read once the
// value was), or the cause in words.
PollOutcome pollOutcome(BusLink& link, const std::string& timeStamp, std::uint8_t address,
                        const Answer<float>& answer, const Arguments& a,
                        std::chrono::microseconds wait) {
    PollOutcome outcome{.time = timeStamp, .address = address, .pressure = answer.value};
    if (!answer.value) {
        outcome.cause = causeText(answer.verdict, wait);
    } else if (a.mqtt.temperature && link.carriesAaQuery()) {
        outcome.temperature = readTemperature(link, wait).value;
    }
    return outcome;
}

}  // namespace

// Each round polls every instrument once; the next round starts a period
// after this one started, or at once when the round took longer, so that no
// requests pile up behind a silent instrument. A line that is lost (an
// adapter pulled out, a gateway that closed) is said once, the port is opened
// again every period until it comes back, and the rounds meanwhile are rows
// of empty cells.
int runWatch(const Arguments& a, Console& console) {
    if (const auto absent = a.mqtt.enabled() ? BrokerSession::absence() : std::nullopt) {
        return failWith(console, a.json, *absent, kBadUsage);
    }
    if (a.mqtt.discoveryRemove) {
        return removeDiscovery(a, console.err);
    }
    std::ofstream file;
    if (a.csvPath && *a.csvPath != "-") {
        file.open(*a.csvPath, std::ios::out | std::ios::trunc);
        if (!file) {
            return failWith(console, a.json, writeFailure(*a.csvPath), kBadUsage);
        }
    }
    const PortName reopenAs = pinnedPort(a.port);
    const auto bus = CommandBus::open(a, console);
    if (!bus) {
        return kBadUsage;
    }
    std::ostream& csvOut = file.is_open() ? static_cast<std::ostream&>(file) : console.out;
    const std::string csvName = file.is_open() ? *a.csvPath : "standard output";
    std::unique_ptr<CsvWriter> csv;
    errno = 0;
    if (a.csvPath) {
        csv = std::make_unique<CsvWriter>(csvOut, a.addresses);
        if (!csvOut) {
            return failWith(console, a.json, writeFailure(csvName), kBadUsage);
        }
    }
    std::unique_ptr<MqttOutlet> mqtt;
    if (a.mqtt.enabled()) {
        std::string problem;
        mqtt = MqttOutlet::start(a, problem);
        if (!mqtt) {
            return failWith(console, a.json, problem, kBadUsage);
        }
    }
    BusLink& link = bus->link();
    const std::chrono::microseconds wait = replyWait(a);
    std::vector<bool> answered(a.addresses.size(), false);
    bool lost = false;
    long long missing = 0;
    long long readings = 0;
    long long rounds = 0;  // written whole
    while (!a.count || rounds < *a.count) {
        const Clock::time_point started = Clock::now();
        if (lost) {
            const AppliedLine reopened = openPort(bus->comm(), reopenAs, a.portText, a.line);
            if (!reopened.problem) {
                lost = false;
                console.err << "orvell-cli: " << a.portText << ": the line is back\n" << std::flush;
            }
        }
        const std::string timeStamp = isoTimeStamp(std::chrono::system_clock::now());
        std::vector<std::optional<float>> values;
        for (const std::uint8_t address : a.addresses) {
            std::optional<float> value;
            if (!lost) {
                const Answer<float> answer = readPrimaryValue(link, address, wait);
                if (answer.verdict.cause == ReplyVerdict::Cause::Stopped) {
                    break;  // a round cut short is no row
                }
                value = answer.value;
                if (answer.verdict.cause == ReplyVerdict::Cause::LineLost) {
                    lost = true;
                    console.err << "orvell-cli: " << a.portText << ": "
                                << causeText(answer.verdict, wait)
                                << "; opening it again every period\n"
                                << std::flush;
                } else if (!value && answer.verdict.cause != ReplyVerdict::Cause::TimedOut) {
                    bus->warnings().say("address " + std::to_string(address) + ": " +
                                        causeText(answer.verdict, wait));
                }
                if (mqtt && !lost) {
                    mqtt->polled(pollOutcome(link, timeStamp, address, answer, a, wait));
                }
            }
            if (mqtt && lost) {
                mqtt->notPolled(address);
            }
            values.push_back(value);
        }
        if (values.size() < a.addresses.size()) {
            break;
        }
        for (std::size_t i = 0; i < values.size(); ++i) {
            answered[i] = answered[i] || values[i].has_value();
            missing += values[i] ? 0 : 1;
        }
        readings += static_cast<long long>(values.size());
        errno = 0;
        if (csv) {
            csv->write(timeStamp, values);
            if (!csvOut) {
                return failWith(console, a.json, writeFailure(csvName), kBadUsage);
            }
        }
        if (!csv || file.is_open()) {
            printReading(console.out, timeStamp, a.addresses, values, a.json);
            if (!console.out) {
                return failWith(console, false, writeFailure("standard output"), kBadUsage);
            }
        }
        if (mqtt) {
            mqtt->sayNews(console.err);
            if (const auto refusal = mqtt->refusal()) {
                return failWith(console, a.json, *refusal, kBadUsage);
            }
        }
        ++rounds;
        const bool last = a.count && rounds == *a.count;
        if (last || !restUntil(started + a.period, console)) {
            break;
        }
    }
    if (missing > 0) {
        console.err << "orvell-cli: " << missing << " of " << readings << " readings missing\n"
                    << std::flush;
    }
    // Without a count a stop is the watch's end; with one, a stop before it is reached is not.
    const bool all = std::all_of(answered.begin(), answered.end(), [](bool yes) { return yes; });
    const int status = a.count && rounds < *a.count ? kStopped : all ? kDone : kNoAnswer;
    return mqtt ? mqtt->finish(console.err, status) : status;
}

}  // namespace orvell::cli
