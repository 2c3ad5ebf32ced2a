#include <poll.h>

#include <cerrno>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string_view>
#include <thread>

#include "cli/mqtt/broker_session.h"
#include "cli/mqtt/mosquitto_library.h"

namespace orvell::cli {

namespace {

// Messages handed to the library and not yet taken by the broker, at most.
constexpr std::size_t kWindow = 1000;
// Of them, the messages on the wire at once: brokers refuse more than they
// allow in flight (mosquitto 20 by default, at QoS 2 from a client too) by
// closing the connection or by leaving the rest unacknowledged, which stalls a
// drain; the library holds the rest back, in order.
constexpr int kOnTheWire = 20;
constexpr int kKeepAliveSeconds = 30;
constexpr std::chrono::milliseconds kFirstRetry{500};
constexpr std::chrono::milliseconds kLongestRetry{2000};
// How long a turn waits for the broker: the messages posted meanwhile go out
// together at its end.
constexpr int kLoopTimeoutMs = 100;

}  // namespace

struct BrokerSession::Impl {
    Impl(const MosquittoLibrary& l, SessionSettings s)
        : lib(l), settings(std::move(s)), queue(settings.bound) {}
    ~Impl() {
        if (thread.joinable()) {
            {
                std::lock_guard lock(mutex);
                stopping = true;
                stopDeadline = Clock::now() + kLongestRetry;
            }
            changed.notify_all();
            thread.join();
        }
        if (mosq != nullptr) {
            lib.destroy(mosq);
        }
    }

    std::optional<std::string> setUp();
    int turn();
    void run();
    void pump();  // under `mutex`
    void noteFailedAttempt(int rc);  // under `mutex`: why the broker was not reached
    std::string causeOf(int rc);     // under `mutex`: the library's error and TLS's reason
    void logged(int level, const char* text);
    void hearLog(bool on);
    void connected(int rc);
    void disconnected(int rc);
    void published(int mid);

    const MosquittoLibrary& lib;
    SessionSettings settings;
    mosquitto* mosq = nullptr;
    std::thread thread;

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    PublishQueue queue;
    std::map<int, bool> inFlight;  // message id: whether it is a reading
    std::size_t readingsInFlight = 0;
    bool holdUntilResent = false;
    bool stopping = false;
    Clock::time_point stopDeadline;  // for the disconnect to go out
    DeliveryState state;

    // The reason TLS gave for the last failure, which the library only logs (a broker that
    // requires a client certificate, one that refused ours). Its own lock: the library logs
    // from within calls made under `mutex`.
    std::mutex tlsMutex;
    std::string tlsReason;
};

std::optional<std::string> BrokerSession::Impl::setUp() {
    mosq = lib.create(settings.clientId.c_str(), false, this);
    if (mosq == nullptr) {
        return "the MQTT client cannot be made";
    }
    lib.threadedSet(mosq, true);
    lib.maxInflightMessagesSet(mosq, kOnTheWire);
    lib.connectCallbackSet(mosq, [](mosquitto*, void* self, int rc) {
        static_cast<Impl*>(self)->connected(rc);
    });
    lib.disconnectCallbackSet(mosq, [](mosquitto*, void* self, int rc) {
        static_cast<Impl*>(self)->disconnected(rc);
    });
    lib.publishCallbackSet(mosq, [](mosquitto*, void* self, int mid) {
        static_cast<Impl*>(self)->published(mid);
    });
    hearLog(true);
    const std::optional<Message>& will = settings.will;
    if (will && lib.willSet(mosq, will->topic.c_str(), static_cast<int>(will->payload.size()),
                                   will->payload.data(), settings.qos,
                                   will->retained) != MOSQ_ERR_SUCCESS) {
        return "the last will cannot be set";
    }
    if (settings.user) {
        const char* password = settings.password ? settings.password->c_str() : nullptr;
        if (lib.usernamePwSet(mosq, settings.user->c_str(), password) !=
            MOSQ_ERR_SUCCESS) {
            return "the MQTT user name cannot be set";
        }
    }
    // The library keeps its own copy; ours goes at once.
    if (settings.password) {
        settings.password->assign(settings.password->size(), '\0');
        settings.password.reset();
    }
    if (settings.broker.tls) {
        const auto path = [](const std::optional<std::string>& file) {
            return file ? file->c_str() : nullptr;
        };
        if (!settings.caFile) {
            lib.intOption(mosq, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
        }
        const int rc = lib.tlsSet(mosq, path(settings.caFile), nullptr,
                                         path(settings.certFile), path(settings.keyFile), nullptr);
        if (rc != MOSQ_ERR_SUCCESS) {
            return std::string("TLS cannot be set up (") + lib.strerror(rc) +
                   "): check --mqtt-cafile, --mqtt-cert and --mqtt-key";
        }
    }
    // A broker out of reach now is tried again by the network thread.
    lib.connectAsync(mosq, settings.broker.host.c_str(), settings.broker.port,
                            kKeepAliveSeconds);
    thread = std::thread([this] { run(); });
    return std::nullopt;
}

// One turn of the library on the network thread's own poll of its socket: what
// arrived is read (the broker's acknowledgements, whose callbacks hand the next
// messages on), what waits is written, and the connection is kept alive. The
// library's own loop would also wake for a byte that it writes to a pipe of its
// own at every message and read those bytes back, one a turn. As in the
// library's loop, a turn reads first and writes only what waited when it began
// (what the reading queued goes at the next turn): a write into a connection
// the broker just closed draws a reset, which throws away what the broker sent
// before closing, such as TLS's alert that names a missing certificate, and
// the broker has that moment to send it after the TLS handshake ends.
int BrokerSession::Impl::turn() {
    const int socket = lib.socket(mosq);
    if (socket < 0) {
        return MOSQ_ERR_NO_CONN;
    }
    pollfd watched{socket, static_cast<short>(POLLIN | (lib.wantWrite(mosq) ? POLLOUT : 0)), 0};
    if (poll(&watched, 1, kLoopTimeoutMs) < 0) {
        return errno == EINTR ? MOSQ_ERR_SUCCESS : MOSQ_ERR_ERRNO;
    }
    if ((watched.revents & (POLLIN | POLLERR | POLLHUP)) != 0) {
        if (const int rc = lib.loopRead(mosq, 1); rc != MOSQ_ERR_SUCCESS) {
            return rc;
        }
    }
    if ((watched.revents & POLLOUT) != 0 && lib.socket(mosq) >= 0) {
        if (const int rc = lib.loopWrite(mosq, 1); rc != MOSQ_ERR_SUCCESS) {
            return rc;
        }
    }
    return lib.loopMisc(mosq);
}

// The network thread: the library's turns while connected; after a loss, or
// while the broker cannot be reached, another attempt after a pause that
// grows to two seconds. A refused login ends it. Every call into the library
// after the set-up is made here.
void BrokerSession::Impl::run() {
    std::chrono::milliseconds pause = kFirstRetry;
    bool disconnectSent = false;
    for (;;) {
        const int rc = turn();
        std::unique_lock lock(mutex);
        if (state.refusal) {
            return;
        }
        if (stopping) {
            // The disconnect goes out first: a connection that just breaks
            // would have the broker publish the last will, "offline" again.
            if (!state.connected || rc != MOSQ_ERR_SUCCESS || Clock::now() > stopDeadline) {
                return;
            }
            if (!disconnectSent) {
                disconnectSent = true;
                lock.unlock();
                lib.disconnect(mosq);
            }
            continue;
        }
        if (rc == MOSQ_ERR_SUCCESS) {
            pause = state.connected ? kFirstRetry : pause;
            pump();
            continue;
        }
        noteFailedAttempt(rc);
        if (changed.wait_for(lock, pause, [this] { return stopping; })) {
            return;
        }
        pause = std::min(pause * 2, kLongestRetry);
        lock.unlock();
        const int attempt = lib.reconnectAsync(mosq);
        lock.lock();
        noteFailedAttempt(attempt);
    }
}

void BrokerSession::Impl::noteFailedAttempt(int rc) {
    // "Not connected" follows a failure and names no cause of its own.
    if (!state.connected && rc != MOSQ_ERR_SUCCESS && rc != MOSQ_ERR_NO_CONN) {
        state.lossCause = causeOf(rc);
    }
}

std::string BrokerSession::Impl::causeOf(int rc) {
    std::string cause = lib.strerror(rc);
    std::lock_guard lock(tlsMutex);
    if (!tlsReason.empty()) {
        cause += " TLS: " + tlsReason;
        tlsReason.clear();
    }
    return cause;
}

// OpenSSL's errors come as "OpenSSL Error[N]: error:CODE:LIBRARY:FUNCTION:REASON"; the
// reason is kept.
// Heard only while connecting, where TLS fails: with a log callback set the library formats
// a line for every packet, which costs each message a malloc and a printf.
void BrokerSession::Impl::hearLog(bool on) {
    using Callback = void (*)(mosquitto*, void*, int, const char*);
    const Callback hear = [](mosquitto*, void* self, int level, const char* text) {
        static_cast<Impl*>(self)->logged(level, text);
    };
    lib.logCallbackSet(mosq, on ? hear : nullptr);
}

void BrokerSession::Impl::logged(int level, const char* text) {
    const std::string_view line(text);
    if (level != MOSQ_LOG_ERR || !line.starts_with("OpenSSL Error")) {
        return;
    }
    std::lock_guard lock(tlsMutex);
    tlsReason = line.substr(line.rfind(':') + 1);
}

void BrokerSession::Impl::pump() {
    while (state.connected && !holdUntilResent && inFlight.size() < kWindow && !queue.empty()) {
        Message message = queue.pop();
        int mid = 0;
        const int rc = lib.publish(mosq, &mid, message.topic.c_str(),
                                         static_cast<int>(message.payload.size()),
                                         message.payload.data(), settings.qos, message.retained);
        if (rc != MOSQ_ERR_SUCCESS) {
            queue.pushFront(std::move(message));
            return;
        }
        inFlight.emplace(mid, message.reading);
        readingsInFlight += message.reading ? 1 : 0;
    }
}

void BrokerSession::Impl::connected(int rc) {
    std::lock_guard lock(mutex);
    if (rc != 0) {
        state.refusal = lib.connackString(rc);
        changed.notify_all();
        return;
    }
    state.connected = true;
    ++state.connects;
    hearLog(false);
    {
        std::lock_guard tlsLock(tlsMutex);
        tlsReason.clear();
    }
    state.waitingAtReturn = queue.readings() + readingsInFlight;
    for (const Message& message : settings.onConnect) {
        lib.publish(mosq, nullptr, message.topic.c_str(),
                          static_cast<int>(message.payload.size()), message.payload.data(),
                          settings.qos, message.retained);
    }
    // What was on its way goes again first (the library resends it); the
    // rest waits until it is taken, so that the order holds.
    holdUntilResent = !inFlight.empty();
    pump();
    changed.notify_all();
}

void BrokerSession::Impl::disconnected(int rc) {
    std::lock_guard lock(mutex);
    hearLog(true);
    if (state.connected) {
        state.connected = false;
        ++state.losses;
        state.lossCause = rc == 0 ? "disconnected" : causeOf(rc);
    }
    // At QoS 0 the library forgets what it had not sent.
    if (settings.qos == 0) {
        state.lostReadings += static_cast<long long>(readingsInFlight);
        inFlight.clear();
        readingsInFlight = 0;
    }
    changed.notify_all();
}

void BrokerSession::Impl::published(int mid) {
    std::lock_guard lock(mutex);
    const auto it = inFlight.find(mid);
    if (it == inFlight.end()) {
        return;  // a status or discovery message
    }
    readingsInFlight -= it->second ? 1 : 0;
    inFlight.erase(it);
    holdUntilResent = holdUntilResent && !inFlight.empty();
    pump();
    changed.notify_all();
}

BrokerSession::BrokerSession(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

std::optional<std::string> BrokerSession::absence() {
    std::string problem;
    if (mosquittoLibrary(problem) == nullptr) {
        return problem;
    }
    return std::nullopt;
}

BrokerSession::~BrokerSession() = default;

std::unique_ptr<BrokerSession> BrokerSession::start(SessionSettings settings,
                                                    std::string& problem) {
    const MosquittoLibrary* library = mosquittoLibrary(problem);
    if (library == nullptr) {
        return nullptr;
    }
    auto impl = std::make_unique<Impl>(*library, std::move(settings));
    if (const auto fault = impl->setUp()) {
        problem = *fault;
        return nullptr;
    }
    return std::unique_ptr<BrokerSession>(new BrokerSession(std::move(impl)));
}

// The network thread hands what waits on at its next turn, within the loop's
// time-out: the readings of that time go out together, in one wake-up of it.
void BrokerSession::post(Message message) {
    std::lock_guard lock(impl_->mutex);
    impl_->queue.push(std::move(message));
}

DeliveryState BrokerSession::state() const {
    std::lock_guard lock(impl_->mutex);
    DeliveryState state = impl_->state;
    state.waitingReadings = impl_->queue.readings() + impl_->readingsInFlight;
    state.droppedReadings = impl_->queue.droppedReadings();
    return state;
}

void BrokerSession::awaitConnection(Clock::time_point until) const {
    std::unique_lock lock(impl_->mutex);
    impl_->changed.wait_until(lock, until, [this] {
        return impl_->state.connects > 0 || impl_->state.refusal.has_value();
    });
}

void BrokerSession::awaitDelivery(Clock::time_point until) const {
    std::unique_lock lock(impl_->mutex);
    impl_->changed.wait_until(lock, until, [this] {
        return impl_->state.refusal.has_value() ||
               (impl_->queue.empty() && impl_->inFlight.empty());
    });
}

}  // namespace orvell::cli
