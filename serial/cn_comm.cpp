#include "serial/cn_comm.h"

#include <algorithm>
#include <string>

#include "serial/cn_comm_shared.h"
#include "win/window_message.h"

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

void CnComm::SetPort(int number) {
    shared().port = number;
    shared().portName = R"(\\.\COM)" + std::to_string(number);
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
