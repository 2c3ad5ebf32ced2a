/*
 * Carries bytes between callers and the line, alike for devices and gateways, and settles what a
 * port number or name opens. Written bytes go through Shared::write() under wireLock, either
 * straight to sendToLine() or, for Modbus TCP, through `exchange`, which releases them when due.
 * Bytes read from the line enter at takeFromLine(), are cut into frames for Modbus TCP, and land
 * in `received`, from where Read() and ReadArrival() take them. The receive buffer has its own
 * receiveLock, taken inside wireLock on the receiving path; taking the two in the opposite order
 * could deadlock.
 */
#include "serial/cn_comm.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>

#include "modbus/mbap.h"
#include "serial/cn_comm_shared.h"
#include "serial/com_path.h"
#include "serial/gateway_address.h"
#include "serial/port_folder.h"
#include "serial/posted_message.h"
#include "serial/socket_calls.h"

// Keeps `received` and `arrivals` in step: the counts in `arrivals` add up to the size of
// `received`, which takeOut() relies on. The message is posted after receiveLock is released, so
// the notified window can read without waiting for this call.
void CnComm::Shared::takeIn(const std::uint8_t* bytes, std::size_t count, int portNumber) {
    const Clock::time_point now = Clock::now();
    {
        std::lock_guard guard(receiveLock);
        received.insert(received.end(), bytes, bytes + count);
        arrivals.push_back({count, now});
        // The new arrival is already listed here, so the trim can reach into it too. With 65536
        // bytes held and 100 more taken in, the oldest 100 go.
        if (received.size() > kReceiveLimit) {
            takeOut(nullptr, received.size() - kReceiveLimit);
        }
    }
    if (MessageTarget* window = notifyWindow.load()) {
        window->postMessage({kReceiveNotification, static_cast<std::uintptr_t>(portNumber), 0});
    }
}

void CnComm::Shared::write(const std::uint8_t* bytes, std::size_t count) {
    // Held through the observer call and sendToLine(), so that writers on several threads are
    // traced in the order their bytes leave.
    std::lock_guard guard(wireLock);
    if (!modbusTcp.load()) {
        if (wireObserver && count > 0) {
            wireObserver->sent({bytes, count});
        }
        sendToLine(bytes, count);
        return;
    }
    if (!exchange.write({bytes, count})) {
        if (wireObserver) {
            wireObserver->told(
                "not sent: no Modbus frame, which a Modbus TCP gateway cannot carry");
        }
        return;
    }
    sendDueLocked();
    // A request left waiting behind an awaited one is due when the hold ends; the watcher
    // may have gone to sleep before there was a hold to wake for.
    wakeForHold();
}

void CnComm::Shared::sendDue() {
    std::lock_guard guard(wireLock);
    sendDueLocked();
}

// Under wireLock.
void CnComm::Shared::sendDueLocked() {
    // Does nothing while no request is due, so it can be called after each write, reply or
    // timeout.
    if (const std::optional<orvell::Frame> request = exchange.due(Clock::now())) {
        if (wireObserver) {
            wireObserver->sent(*request);
        }
        sendToLine(request->data(), request->size());
    }
}

std::chrono::milliseconds CnComm::Shared::sleepLimit() const {
    std::lock_guard guard(wireLock);
    const Clock::time_point now = Clock::now();
    const std::optional<Clock::time_point> wake = exchange.wakeAt(now);
    if (!wake) {
        return std::chrono::milliseconds(-1);
    }
    // Rounded up, so that the watcher wakes once the hold has passed, not just before.
    return std::chrono::ceil<std::chrono::milliseconds>(*wake - now);
}

// One read may hold part of a frame or several frames. What is incomplete stays in mbapStream for
// the next call: after a whole frame and 4 bytes of another, the frame is handled and the 4 bytes
// wait.
void CnComm::Shared::takeFromLine(const std::uint8_t* bytes, std::size_t count, int portNumber) {
    std::lock_guard guard(wireLock);
    if (!modbusTcp.load()) {
        if (wireObserver) {
            wireObserver->received({bytes, count});
        }
        takeIn(bytes, count, portNumber);
        return;
    }
    mbapStream.insert(mbapStream.end(), bytes, bytes + count);
    for (;;) {
        const orvell::MbapCut cut = orvell::cutMbap(mbapStream);
        if (cut.kind == orvell::MbapCut::Kind::Incomplete) {
            break;
        }
        if (cut.kind != orvell::MbapCut::Kind::Whole) {
            // Nothing behind it can be told from the rest: all held goes.
            replyProblem = orvell::mbapProblemText(cut);
            if (wireObserver) {
                wireObserver->received(mbapStream);
                wireObserver->told(replyProblem + ": dropped");
            }
            mbapStream.clear();
            break;
        }
        const std::span<const std::uint8_t> frame(mbapStream.data(), cut.size);
        if (wireObserver) {
            wireObserver->received(frame);
        }
        if (const std::optional<orvell::Frame> reply = exchange.reply(frame)) {
            takeIn(reply->data(), reply->size(), portNumber);
        } else if (wireObserver) {
            wireObserver->told("a late reply (transaction " + std::to_string(cut.transaction) +
                               "): dropped");
        }
        // Only now, because `frame` is a view into mbapStream and erasing moves the bytes under
        // it.
        mbapStream.erase(mbapStream.begin(),
                         mbapStream.begin() + static_cast<std::ptrdiff_t>(cut.size));
    }
    // A reply ends the hold of the request behind it.
    sendDueLocked();
}

void CnComm::Shared::tellLineLost(int portNumber) const {
    if (MessageTarget* window = notifyWindow.load()) {
        window->postMessage({kLineLostNotification, static_cast<std::uintptr_t>(portNumber), 0});
    }
}

// Both go together, since an arrival left without its bytes would break the count takeOut() walks
// by.
void CnComm::Shared::dropReceived() {
    std::lock_guard guard(receiveLock);
    received.clear();
    arrivals.clear();
}

// `destination` null: the bytes are dropped, and counted on the oldest arrival
// kept, with those dropped before the arrivals they took.
void CnComm::Shared::takeOut(std::uint8_t* destination, std::size_t count) {
    // The caller holds receiveLock and asks for no more than `received` holds; otherwise the loop
    // below would run out of arrivals.
    if (destination != nullptr) {
        std::copy_n(received.begin(), count, destination);
    }
    received.erase(received.begin(), received.begin() + static_cast<std::ptrdiff_t>(count));
    // Example: arrivals of 10 and 20 bytes, the first with droppedBefore 3, and 15 bytes to drop.
    // The first is used up and passes on its 3, the second shrinks to 15 bytes, and its
    // droppedBefore grows by 18.
    std::size_t dropped = destination == nullptr ? count : 0;
    while (count > 0) {
        Arrival& oldest = arrivals.front();
        const std::size_t taken = std::min(count, oldest.count);
        oldest.count -= taken;
        count -= taken;
        if (oldest.count == 0) {
            dropped += destination == nullptr ? oldest.droppedBefore : 0;
            arrivals.pop_front();
        }
    }
    if (dropped > 0 && !arrivals.empty()) {
        arrivals.front().droppedBefore += dropped;
    }
}

void CnComm::SetNotifyWindow(MessageTarget* window) {
    shared().notifyWindow.store(window);
}

// Blocks the caller until the attempt ends, at most about kGatewayConnectLimit. A failed attempt
// also comes back as a Gateway target; Open() tells it by the negative descriptor.
CnComm::Shared::Target CnComm::Shared::gatewayTarget(const orvell::GatewayAddress& gateway) {
    orvell::GatewayAttempt attempt(
        gateway, orvell::GatewayAttempt::Clock::now() + orvell::kGatewayConnectLimit);
    return {Target::Kind::Gateway, attempt.wait(), {}, gateway};
}

// A name is tried as a gateway address first, and otherwise taken as a device path without a look
// at whether it exists. A number is checked for range, then resolved, and only then is the entry
// read for a gateway.
CnComm::Shared::Target CnComm::Shared::findTarget() const {
    if (named) {
        const orvell::GatewayEntry gateway = orvell::parseGatewayAddress(portName);
        if (gateway.address) {
            return gatewayTarget(*gateway.address);
        }
        return {Target::Kind::Device, {}, portName, {}};
    }
    if (port < 1 || port > kHighestPort) {
        return {Target::Kind::OutOfRange, {}, {}, {}};
    }
    const std::optional<std::filesystem::path> device = orvell::resolveDevicePath(portName);
    if (!device) {
        return {Target::Kind::Missing, {}, {}, {}};
    }
    if (orvell::namesGateway(*device)) {
        const orvell::GatewayEntry gateway = orvell::readGatewayEntry(*device);
        if (!gateway.address) {
            // A bad entry travels as a connection that failed, so that Open() reports it the same
            // way, with the problem in words.
            const orvell::GatewayConnection bad{orvell::GatewayConnection::Result::BadEntry, -1,
                                                orvell::badEntryError(), gateway.problem};
            return {Target::Kind::Gateway, bad, {}, {}};
        }
        return gatewayTarget(*gateway.address);
    }
    return {Target::Kind::Device, {}, *device, {}};
}

// Runs before the watcher starts, so the mode is settled before any byte is read. gatewayLine
// starts at the defaults of LineSettings, 9600 baud without parity, which GetState() returns until
// SetState() changes them. The new exchange starts with the hold kept in requestHold.
void CnComm::Shared::takeGateway(const Target& target) {
    gatewayLine.emplace();
    gatewayHold.emplace(target.address);
    std::lock_guard guard(wireLock);
    modbusTcp.store(target.address.mode == orvell::GatewayMode::ModbusTcp);
    exchange = orvell::MbapExchange(requestHold);
    mbapStream.clear();
    replyProblem.clear();
}

// Leaves `exchange` and replyProblem alone, so LateReplies() and ReplyProblem() still answer after
// a close, until the next gateway is taken.
void CnComm::Shared::dropGateway() {
    gatewayLine.reset();
    gatewayHold.reset();
    std::lock_guard guard(wireLock);
    modbusTcp.store(false);
    mbapStream.clear();
}

// Takes any number; findTarget() refuses one out of range at the next Open(). A port already open
// is not affected.
void CnComm::SetPort(int number) {
    shared().port = number;
    shared().named = false;
    shared().portName = orvell::comPath(number);
}

void CnComm::SetPortName(const std::string& name) {
    // This 0 is also the port number that the notifications of a named port carry.
    shared().port = 0;
    shared().named = true;
    shared().portName = name;
}

int CnComm::GetPort() const {
    return shared().port;
}

const std::string& CnComm::GetPortName() const {
    return shared().portName;
}

bool CnComm::IsLineLost() const {
    return shared().lineLost.load();
}

int CnComm::LastError() const {
    return shared().lastError;
}

bool CnComm::IsGateway() const {
    return shared().gatewayLine.has_value();
}

bool CnComm::IsModbusTcp() const {
    return shared().modbusTcp.load();
}

bool CnComm::CarriesAaQuery() const {
    return !IsModbusTcp();
}

void CnComm::SetRequestHold(std::chrono::milliseconds hold) {
    Shared& common = shared();
    std::lock_guard guard(common.wireLock);
    // Stored twice: requestHold for the exchanges of later opens, setHold() for the one in use.
    common.requestHold = hold;
    common.exchange.setHold(hold);
}

std::uint64_t CnComm::LateReplies() const {
    const Shared& common = shared();
    std::lock_guard guard(common.wireLock);
    return common.exchange.lateReplies();
}

std::string CnComm::ReplyProblem() const {
    const Shared& common = shared();
    std::lock_guard guard(common.wireLock);
    return common.replyProblem;
}

void CnComm::SetWireObserver(std::shared_ptr<WireObserver> observer) {
    Shared& common = shared();
    // Observers are called under this lock, so once this returns the former one is no longer being
    // called.
    std::lock_guard guard(common.wireLock);
    common.wireObserver = std::move(observer);
}

void CnComm::Write(const std::uint8_t* bytes, std::size_t count) {
    shared().write(bytes, count);
}

const std::string& CnComm::LastProblem() const {
    return shared().lastProblem;
}

// Ignores the bounds between arrivals, so one call may join several; their times and droppedBefore
// counts are not reported. ReadArrival() is for callers that need them.
std::size_t CnComm::Read(std::uint8_t* destination, std::size_t max) {
    Shared& common = shared();
    std::lock_guard guard(common.receiveLock);
    const std::size_t count = std::min(max, common.received.size());
    common.takeOut(destination, count);
    return count;
}

CnComm::Arrival CnComm::ReadArrival(std::uint8_t* destination, std::size_t max) {
    Shared& common = shared();
    std::lock_guard guard(common.receiveLock);
    if (common.arrivals.empty()) {
        return {};
    }
    // An arrival longer than `max` comes in pieces with the same time: 8 bytes with a `max` of 5
    // give 5, then 3.
    Arrival oldest = common.arrivals.front();
    oldest.count = std::min(max, oldest.count);
    // The copy already reports the gap; left in place, it would be reported again with the next
    // piece.
    common.arrivals.front().droppedBefore = 0;
    common.takeOut(destination, oldest.count);
    return oldest;
}

std::size_t CnComm::GetQueueCount() const {
    const Shared& common = shared();
    std::lock_guard guard(common.receiveLock);
    return common.received.size();
}

std::size_t CnComm::GetSystemQueueCount() const {
    return shared().heldBySystem();
}
