/*
 * Finds out who a device is with two kinds of request, the second being a fallback for the first.
 * The first loop gathers identification objects over as many replies as the device needs, carrying
 * the next object number from one request to the next. If it yields nothing and the line is still
 * usable, the server ID is asked. The verdict is overwritten by each request, while the problem
 * text builds up across both.
 */
#include "cli/steps/identity_query.h"

#include "cli/exchange/instrument.h"

namespace orvell::cli {

namespace {

// After these nothing more is asked: the line or the path is gone, or the
// operator stopped.
bool endsTheQuery(const ReplyVerdict& verdict) {
    using enum ReplyVerdict::Cause;
    return verdict.cause == LineLost || verdict.cause == Stopped || verdict.cause == NoPath;
}

}  // namespace

IdentityQuery askIdentity(BusLink& link, std::uint8_t address, std::chrono::microseconds wait) {
    IdentityQuery query;
    std::uint8_t from = kVendorNameObject;
    for (;;) {
        const Answer<DeviceIdentification> answer =
            readDeviceIdentification(link, address, from, wait);
        query.verdict = answer.verdict;
        if (!answer.value) {
            // A failure after the first reply keeps the objects gathered so far and sets no
            // problem text; the verdict alone tells that the list was cut short.
            if (!query.identity.identification) {
                query.identity.problem = "device identification: " + causeText(answer.verdict, wait);
            }
            break;
        }
        if (!query.identity.identification) {
            query.identity.identification = *answer.value;
        } else {
            auto& objects = query.identity.identification->objects;
            objects.insert(objects.end(), answer.value->objects.begin(),
                           answer.value->objects.end());
        }
        const std::optional<std::uint8_t> next = nextIdentificationObject(*answer.value, from);
        if (!next) {
            break;
        }
        from = *next;
    }
    if (query.identity.identification || endsTheQuery(query.verdict)) {
        return query;
    }
    const Answer<std::vector<std::uint8_t>> serverId = readServerId(link, address, wait);
    query.verdict = serverId.verdict;
    query.identity.serverId = serverId.value;
    if (serverId.value) {
        // The text about the failed identification goes once the server ID has answered; otherwise
        // both causes stand side by side, joined by "; ".
        query.identity.problem.clear();
    } else {
        query.identity.problem += "; server ID: " + causeText(serverId.verdict, wait);
    }
    return query;
}

bool identified(const DeviceIdentity& identity) {
    return identity.identification || identity.serverId;
}

}  // namespace orvell::cli
