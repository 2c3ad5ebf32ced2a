/*
 * Collects messages from a broker on the loopback interface and lets a test wait for them. The
 * constructor sets the callbacks before connecting, then starts libmosquitto's network thread,
 * which runs them. They change received_ and subscribed_ under mutex_ and wake waiters through
 * changed_; the reading methods take the same lock.
 */
#include "tests/support/mqtt_subscriber.h"

#include <mosquitto.h>

#include <stdexcept>
#include <thread>

MqttSubscriber::MqttSubscriber(std::uint16_t port, std::string filter, std::string clientId)
    : filter_(std::move(filter)) {
    mosquitto_lib_init();
    // False asks for a session kept under clientId; `this` comes back to the callbacks as `self`.
    mosq_ = mosquitto_new(clientId.c_str(), false, this);
    mosquitto_connect_callback_set(mosq_, [](mosquitto* mosq, void* self, int rc) {
        if (rc == 0) {
            const auto* subscriber = static_cast<MqttSubscriber*>(self);
            mosquitto_subscribe(mosq, nullptr, subscriber->filter_.c_str(), 2);
        }
    });
    mosquitto_subscribe_callback_set(mosq_, [](mosquitto*, void* self, int, int, const int*) {
        auto* subscriber = static_cast<MqttSubscriber*>(self);
        std::lock_guard lock(subscriber->mutex_);
        subscriber->subscribed_ = true;
        subscriber->changed_.notify_all();
    });
    mosquitto_message_callback_set(
        mosq_, [](mosquitto*, void* self, const mosquitto_message* message) {
            auto* subscriber = static_cast<MqttSubscriber*>(self);
            std::lock_guard lock(subscriber->mutex_);
            // The message belongs to the library and goes once the callback returns, hence the
            // copies; the explicit length keeps zero bytes in a payload.
            subscriber->received_.push_back(
                {message->topic,
                 std::string(static_cast<const char*>(message->payload),
                             static_cast<std::size_t>(message->payloadlen)),
                 message->retain});
            subscriber->changed_.notify_all();
        });
    mosquitto_reconnect_delay_set(mosq_, 1, 1, false);
    // A listener not open yet (a broker's second one) is tried again for ten seconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int rc = MOSQ_ERR_NO_CONN;
    while ((rc = mosquitto_connect(mosq_, "127.0.0.1", port, 10)) != MOSQ_ERR_SUCCESS &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (rc != MOSQ_ERR_SUCCESS || mosquitto_loop_start(mosq_) != MOSQ_ERR_SUCCESS) {
        // A throwing constructor gets no destructor call, so the handle is freed here.
        mosquitto_destroy(mosq_);
        throw std::runtime_error("the subscriber cannot connect");
    }
}

MqttSubscriber::~MqttSubscriber() {
    // Disconnecting lets the network thread finish, loop_stop joins it, and only then can the
    // handle and the members its callbacks use go.
    mosquitto_disconnect(mosq_);
    mosquitto_loop_stop(mosq_, false);
    mosquitto_destroy(mosq_);
}

bool MqttSubscriber::subscribed() {
    std::unique_lock lock(mutex_);
    // subscribed_ is never set back, so after the first answer this returns true at once, even
    // during a reconnection.
    return changed_.wait_for(lock, std::chrono::seconds(10), [this] { return subscribed_; });
}

std::vector<MqttSubscriber::Received> MqttSubscriber::received() const {
    std::lock_guard lock(mutex_);
    return received_;
}

bool MqttSubscriber::waitFor(const std::function<bool(const std::vector<Received>&)>& condition,
                             std::chrono::seconds limit) const {
    std::unique_lock lock(mutex_);
    // `condition` runs with mutex_ held, so calling received() or payloadsOn() of this subscriber
    // in it would deadlock.
    return changed_.wait_for(lock, limit, [&] { return condition(received_); });
}

std::vector<std::string> MqttSubscriber::payloadsOn(const std::string& topic) const {
    std::vector<std::string> payloads;
    for (const Received& message : received()) {
        if (message.topic == topic) {
            payloads.push_back(message.payload);
        }
    }
    return payloads;
}
