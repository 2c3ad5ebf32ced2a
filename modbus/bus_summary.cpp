/*
 * Tallies decoder events one at a time into counters that only grow, choosing the record by the
 * event's address, or the shared temperature record when it has none.
 */
#include "modbus/bus_summary.h"

namespace orvell {

void BusSummary::add(const BusEvent& event) {
    if (event.kind == BusEventKind::Garbled) {
        return;  // bytes of no device
    }
    // The map creates a zeroed entry on an address's first event, so even a single CRC failure
    // makes that address appear in devices().
    DeviceSummary& device = event.address ? devices_[*event.address] : temperatureQueries_;
    switch (event.kind) {
        case BusEventKind::Request:
        case BusEventKind::TemperatureQuery:
            ++device.requests;
            break;
        case BusEventKind::Reply:
        case BusEventKind::TemperatureReply:
            ++device.replies;
            // A reply without a time is still counted, so `replies` can exceed the number of times
            // collected.
            if (event.replyTime) {
                device.replyTimes.add(*event.replyTime);
            }
            break;
        case BusEventKind::Timeout:
            ++device.timeouts;
            break;
        case BusEventKind::Exception:
        case BusEventKind::CrcFailure:
        case BusEventKind::GarbledReply:
            ++device.errors;
            break;
        case BusEventKind::OtherFunction:
            ++device.otherFunctions;
            break;
        case BusEventKind::Garbled:
            break;
    }
}

}  // namespace orvell
