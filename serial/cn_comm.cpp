#include "serial/cn_comm.h"

#include <algorithm>
#include <string>

#include "serial/cn_comm_shared.h"
#include "serial/com_path.h"
#include "serial/gateway_address.h"
#include "serial/port_folder.h"
#include "serial/socket_calls.h"
#include "serial/window_message.h"

void CnComm::Shared::takeIn(const std::uint8_t* bytes, std::size_t count, int portNumber) {
    {
        std::lock_guard guard(receiveLock);
        received.insert(received.end(), bytes, bytes + count);
        if (received.size() > kReceiveLimit) {
            received.erase(received.begin(), received.end() - kReceiveLimit);
        }
    }
    if (MessageTarget* window = notifyWindow.load()) {
        window->postMessage({kReceiveNotification, static_cast<std::uintptr_t>(portNumber), 0});
    }
}

void CnComm::Shared::dropReceived() {
    std::lock_guard guard(receiveLock);
    received.clear();
}

void CnComm::SetNotifyWindow(MessageTarget* window) {
    shared().notifyWindow.store(window);
}

CnComm::Shared::Target CnComm::Shared::gatewayTarget(const orvell::GatewayAddress& gateway) {
    orvell::GatewayAttempt attempt(gateway,
                                   orvell::GatewayAttempt::Clock::now() + kGatewayConnectLimit);
    return {Target::Kind::Gateway, attempt.wait(), {}, gateway};
}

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
            const orvell::GatewayConnection bad{orvell::GatewayConnection::Result::BadEntry, -1,
                                                orvell::badEntryError(), gateway.problem};
            return {Target::Kind::Gateway, bad, {}, {}};
        }
        return gatewayTarget(*gateway.address);
    }
    return {Target::Kind::Device, {}, *device, {}};
}

void CnComm::Shared::takeGateway(const Target& target) {
    gatewayLine.emplace();
    gatewayHold.emplace(target.address);
}

void CnComm::Shared::dropGateway() {
    gatewayLine.reset();
    gatewayHold.reset();
}

void CnComm::SetPort(int number) {
    shared().port = number;
    shared().named = false;
    shared().portName = orvell::comPath(number);
}

void CnComm::SetPortName(const std::string& name) {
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

int CnComm::LastError() const {
    return shared().lastError;
}

bool CnComm::IsGateway() const {
    return shared().gatewayLine.has_value();
}

const std::string& CnComm::LastProblem() const {
    return shared().lastProblem;
}

std::size_t CnComm::Read(std::uint8_t* destination, std::size_t max) {
    Shared& common = shared();
    std::lock_guard guard(common.receiveLock);
    const std::size_t count = std::min(max, common.received.size());
    std::copy_n(common.received.begin(), count, destination);
    common.received.erase(common.received.begin(), common.received.begin() + count);
    return count;
}

std::size_t CnComm::GetQueueCount() const {
    const Shared& common = shared();
    std::lock_guard guard(common.receiveLock);
    return common.received.size();
}
