#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

struct mosquitto;

// A subscriber of libmosquitto's making, as a plant's logger is: a session the broker keeps
// (so that nothing published while it reconnects is lost to it), subscribed at QoS 2 to
// `filter` on every connection, reconnecting on its own.
class MqttSubscriber {
  public:
    struct Received {
        std::string topic;
        std::string payload;
        bool retained = false;
    };

    MqttSubscriber(std::uint16_t port, std::string filter, std::string clientId);
    ~MqttSubscriber();
    MqttSubscriber(const MqttSubscriber&) = delete;
    MqttSubscriber& operator=(const MqttSubscriber&) = delete;

    // Waits up to ten seconds for the subscription to be granted.
    bool subscribed();
    std::vector<Received> received() const;
    // Waits up to `limit` until what was received satisfies `condition`.
    bool waitFor(const std::function<bool(const std::vector<Received>&)>& condition,
                 std::chrono::seconds limit = std::chrono::seconds(10)) const;
    // The payloads received on `topic`, in order.
    std::vector<std::string> payloadsOn(const std::string& topic) const;

  private:
    std::string filter_;
    mosquitto* mosq_ = nullptr;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<Received> received_;
    bool subscribed_ = false;
};
