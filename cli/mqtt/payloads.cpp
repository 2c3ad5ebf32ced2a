/*
 * Builds the JSON texts that go to the broker: one for each poll, and one for each sensor
 * announced to Home Assistant. The two are tied together, because the discovery config tells Home
 * Assistant which key to take out of the poll's message.
 */
#include "cli/mqtt/payloads.h"

#include "cli/output/json_writer.h"

namespace orvell::cli {

std::string readingPayload(const PollOutcome& outcome) {
    JsonWriter writer;
    writer.beginObject().key("time").string(outcome.time).key("address").number(
        static_cast<long long>(outcome.address));
    // The pressure decides whether the poll succeeded. A temperature without a pressure is not
    // written, and the cause is used only in the error case.
    if (outcome.pressure) {
        writer.key("pressure").number(*outcome.pressure);
        if (outcome.temperature) {
            writer.key("temperature").number(*outcome.temperature);
        }
    } else {
        writer.key("error").string(outcome.cause);
    }
    return writer.endObject().text();
}

// `quantity` serves as the key in the value template and as the device class, so it must match a
// key readingPayload writes. The default(None) covers messages without that key, such as those of
// a failed poll. Mode "all" makes the sensor available only while both status topics say so. Both
// quantities of an instrument share the device identifier and so appear under one device.
std::string discoveryPayload(const Topics& topics, std::uint8_t address,
                             std::string_view quantity, std::string_view unit) {
    const std::string id = topics.instrumentId(address);
    const std::string addressText = std::to_string(address);
    JsonWriter writer;
    writer.beginObject()
        .key("name")
        .string(quantity == "pressure" ? "Pressure" : "Temperature")
        .key("unique_id")
        .string(id + "_" + std::string(quantity))
        .key("state_topic")
        .string(topics.reading(address))
        .key("value_template")
        .string("{{ value_json." + std::string(quantity) + " | default(None) }}")
        .key("unit_of_measurement")
        .string(unit)
        .key("device_class")
        .string(quantity)
        .key("state_class")
        .string("measurement")
        .key("availability_mode")
        .string("all")
        .key("availability")
        .beginArray()
        .beginObject()
        .key("topic")
        .string(topics.processStatus())
        .endObject()
        .beginObject()
        .key("topic")
        .string(topics.instrumentStatus(address))
        .endObject()
        .endArray()
        .key("device")
        .beginObject()
        .key("identifiers")
        .beginArray()
        .string(id)
        .endArray()
        .key("name")
        .string("Pressure transmitter " + addressText + " on " + topics.bus())
        .key("model")
        .string("Modbus RTU pressure transmitter")
        .endObject()
        .endObject();
    return writer.text();
}

}  // namespace orvell::cli
