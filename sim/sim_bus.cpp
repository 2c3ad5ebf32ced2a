#include "sim/sim_bus.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "sim/serial_line.h"
#include "sim/tcp_listener.h"

namespace orvell::sim {

namespace {

LineSettings initialLine(const std::vector<Transmitter>& transmitters) {
    if (transmitters.empty()) {
        return {};
    }
    return {baudRateOf(transmitters.front().baudCode), transmitters.front().parityCode};
}

int lineBaudRate(int lineFd) {
    const auto line = lineOf(lineFd);
    return line ? line->baudRate : 0;
}

// The wait until `when` for ppoll: none when nothing is due, zero when it is already past.
std::optional<timespec> waitUntil(std::optional<Clock::time_point> when) {
    if (!when) {
        return std::nullopt;
    }
    const auto left = std::max(Clock::duration::zero(), *when - Clock::now());
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(left - seconds);
    return timespec{static_cast<time_t>(seconds.count()), static_cast<long>(nanoseconds.count())};
}

std::optional<Clock::time_point> earliest(std::optional<Clock::time_point> a,
                                          std::optional<Clock::time_point> b) {
    if (!a || !b) {
        return a ? a : b;
    }
    return std::min(*a, *b);
}

std::string systemError(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

}  // namespace

SimBus::SimBus(SimBusOptions options)
    : options_(std::move(options)), model_(options_.transmitters, options_.seed) {
    std::array<int, 2> pipeEnds{};
    if (pipe2(pipeEnds.data(), O_NONBLOCK | O_CLOEXEC) != 0) {
        throw std::runtime_error(systemError("cannot make the wake-up pipe"));
    }
    wakeRead_ = UniqueFd(pipeEnds[0]);
    wakeWrite_ = UniqueFd(pipeEnds[1]);
}

SimBus::~SimBus() {
    stop();
}

void SimBus::start() {
    if (thread_.joinable()) {
        return;
    }
    EndpointSpec spec = options_.endpoint;
    if (spec.kind == EndpointSpec::Kind::Listen && !listenedAt_.empty()) {
        spec.path = listenedAt_;
    }
    endpoint_ = Endpoint::open(spec, initialLine(options_.transmitters));
    if (endpoint_.listens()) {
        listenedAt_ = endpoint_.device().substr(kGatewayScheme.size());
    }
    {
        std::scoped_lock lock(mutex_);
        device_ = endpoint_.device();
        failure_.clear();
        // A flood asked for while the adapter was out has no line to go to.
        pendingFlood_ = 0;
        injected_.clear();
    }
    stopRequested_ = false;
    serving_ = true;
    thread_ = std::thread(&SimBus::serve, this, endpoint_.ioFd(), endpoint_.lineFd(),
                          wakeRead_.get(), endpoint_.listens());
}

void SimBus::stop() {
    halt();
    endpoint_.close();
    std::scoped_lock lock(mutex_);
    device_.clear();
}

void SimBus::pullAdapter() {
    stop();
}

void SimBus::plugAdapter() {
    start();
}

void SimBus::halt() {
    if (!thread_.joinable()) {
        return;
    }
    stopRequested_ = true;
    wake();
    thread_.join();
    serving_ = false;
}

void SimBus::wake() {
    const char byte = 'w';
    // A full pipe already wakes the thread; nothing more is needed then.
    [[maybe_unused]] const auto written = write(wakeWrite_.get(), &byte, 1);
}

// A listening bus serves one master's connection at a time; a connection that comes while one
// is served is closed at once, refused, or served instead, as options_.busy says. When the master
// goes, its unfinished request and unsent replies go with it, and the bus waits for the next.
void SimBus::serve(int ioFd, int lineFd, int wakeFd, bool listens) {
    // Named, so that a measurement in the same process can leave the bus's own work out.
    pthread_setname_np(pthread_self(), kThreadName);
    // The line is one, but devices cut its bytes into frames in two ways: by length and silence,
    // as most of them and the traffic log do, and by silence alone.
    FrameCutter cutter;
    FrameCutter silenceCutter(FrameCutting::BySilenceAlone);
    OutgoingQueue outgoing;
    UniqueFd master;
    int line = listens ? -1 : ioFd;
    // Found out once, before the master opens the line: it is the kernel's way with the line.
    const bool parityShows = !listens && options_.strictLine && carriesParity(lineFd);
    // Behind a gateway the line keeps the gateway's settings; the master cannot set them.
    const auto lineRate = [&] { return listens ? gatewayLine().baudRate : lineBaudRate(lineFd); };
    // The line's settings as the transmitters hear them, where they count.
    const auto heardAt = [&]() -> std::optional<LineSettings> {
        if (listens) {
            return gatewayLine();
        }
        if (!options_.strictLine) {
            return std::nullopt;
        }
        auto settings = lineOf(lineFd);
        if (settings) {
            settings->parityKnown = parityShows;
        }
        return settings;
    };
    const auto letMasterGo = [&] {
        master.reset();
        line = -1;
        cutter = FrameCutter{};
        silenceCutter = FrameCutter{FrameCutting::BySilenceAlone};
        outgoing = OutgoingQueue{};
        if (options_.busy == BusyPolicy::Refuse) {
            endpoint_.listenAgain();
        }
    };
    const auto takeMaster = [&](UniqueFd connection) {
        if (master.valid() && options_.busy == BusyPolicy::Replace) {
            letMasterGo();
        }
        if (master.valid()) {
            return;  // closed as it goes
        }
        master = std::move(connection);
        line = master.get();
        if (options_.busy == BusyPolicy::Refuse) {
            endpoint_.stopListening();
        }
    };
    std::array<std::uint8_t, 512> buffer{};
    auto gap = frameGap(lineRate());
    while (!stopRequested_) {
        const auto timeout = waitUntil(earliest(
            earliest(cutter.deadline(gap), silenceCutter.deadline(gap)), outgoing.nextDue()));
        const int listener = listens ? endpoint_.ioFd() : -1;
        std::array<pollfd, 3> fds{{{line, POLLIN, 0}, {wakeFd, POLLIN, 0}, {listener, POLLIN, 0}}};
        if (ppoll(fds.data(), fds.size(), timeout ? &*timeout : nullptr, nullptr) < 0 &&
            errno != EINTR) {
            return fail(systemError("poll"));
        }
        if ((fds[1].revents & POLLIN) != 0) {
            while (read(wakeFd, buffer.data(), buffer.size()) > 0) {
            }
            takeFlood(outgoing);
        }
        bool gone = (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
        if ((fds[0].revents & POLLIN) != 0) {
            const ssize_t count = read(line, buffer.data(), buffer.size());
            const bool failed = count < 0 && errno != EAGAIN && errno != EINTR;
            if (failed && !listens) {
                return fail(systemError("read"));
            }
            gone = count == 0 || failed;
            if (count > 0) {
                gap = frameGap(lineRate());
                const std::span<const std::uint8_t> bytes(buffer.data(),
                                                          static_cast<std::size_t>(count));
                const auto now = Clock::now();
                for (const CutFrame& frame : cutter.feed(bytes, now, gap)) {
                    hear(frame, cutter.cutting(), heardAt(), outgoing);
                }
                for (const CutFrame& frame : silenceCutter.feed(bytes, now, gap)) {
                    hear(frame, silenceCutter.cutting(), heardAt(), outgoing);
                }
            }
        }
        try {
            if (gone) {
                if (!listens) {
                    return fail("the line hung up");
                }
                letMasterGo();
            }
            // Taken only after a master that has gone is let go, so that one who closes and
            // connects again at once is not turned away as a second.
            if ((fds[2].revents & POLLIN) != 0) {
                if (UniqueFd connection = acceptConnection(listener); connection.valid()) {
                    takeMaster(std::move(connection));
                }
            }
            for (FrameCutter* each : {&cutter, &silenceCutter}) {
                if (const auto frame = each->expire(Clock::now(), gap)) {
                    hear(*frame, each->cutting(), heardAt(), outgoing);
                }
            }
            if (line >= 0 && !sendDue(line, listens, outgoing)) {
                if (!listens) {
                    return fail(systemError("write"));
                }
                letMasterGo();
            }
        } catch (const std::runtime_error& error) {
            // The gateway could not listen again at its address.
            return fail(error.what());
        }
    }
}

// The traffic log shows the line's frames as most devices cut them, by length and silence.
void SimBus::hear(const CutFrame& frame, FrameCutting cutting,
                  const std::optional<LineSettings>& heardAt, OutgoingQueue& outgoing) {
    const auto now = Clock::now();
    if (cutting == FrameCutting::ByLengthAndSilence) {
        record(frame.complete ? Direction::Received : Direction::Dropped, frame.bytes, now);
    }
    if (!frame.complete) {
        return;
    }
    std::vector<Transmission> replies;
    {
        std::scoped_lock lock(mutex_);
        replies = model_.hear(frame.bytes, now, heardAt, cutting);
    }
    for (Transmission& reply : replies) {
        outgoing.push(std::move(reply.bytes), now + reply.delay,
                      options_.pace ? reply.characterTime : Clock::duration::zero());
    }
}

// False when the line fails (errno says why); a master's connection is written with send(), so
// that one the master has closed fails with EPIPE instead of raising SIGPIPE.
bool SimBus::sendDue(int ioFd, bool isSocket, OutgoingQueue& outgoing) {
    for (;;) {
        const auto now = Clock::now();
        const auto due = outgoing.due(now);
        if (due.empty()) {
            return true;
        }
        const ssize_t count = isSocket ? send(ioFd, due.data(), due.size(), MSG_NOSIGNAL)
                                       : write(ioFd, due.data(), due.size());
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0 && errno == EAGAIN) {
            // Nobody reads the line and its buffer is full: the rest is lost, as on a real bus.
            record(Direction::Sent, outgoing.dropHead(now), now);
            continue;
        }
        if (count < 0) {
            return false;
        }
        if (auto sent = outgoing.written(static_cast<std::size_t>(count), now)) {
            record(Direction::Sent, std::move(*sent), now);
        }
    }
}

LineSettings SimBus::gatewayLine() const {
    return options_.gatewayLine.value_or(initialLine(options_.transmitters));
}

void SimBus::takeFlood(OutgoingQueue& outgoing) {
    Bytes bytes;
    {
        std::scoped_lock lock(mutex_);
        bytes = std::exchange(injected_, {});
        const Bytes random = model_.randomBytes(std::exchange(pendingFlood_, 0));
        bytes.insert(bytes.end(), random.begin(), random.end());
    }
    if (!bytes.empty()) {
        outgoing.push(std::move(bytes), Clock::now(), Clock::duration::zero());
    }
}

void SimBus::record(Direction direction, Bytes bytes, Clock::time_point when) {
    if (bytes.empty()) {
        return;
    }
    FrameRecord entry{
        std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count(),
        direction, std::move(bytes)};
    if (options_.logCapacity > 0) {
        std::scoped_lock lock(mutex_);
        if (log_.size() == options_.logCapacity) {
            log_.pop_front();
        }
        log_.push_back(entry);
    }
    if (options_.onFrame) {
        options_.onFrame(entry);
    }
}

void SimBus::fail(const std::string& what) {
    {
        std::scoped_lock lock(mutex_);
        failure_ = what;
    }
    serving_ = false;
}

std::string SimBus::device() const {
    std::scoped_lock lock(mutex_);
    return device_;
}

std::string SimBus::failure() const {
    std::scoped_lock lock(mutex_);
    return failure_;
}

std::vector<Transmitter> SimBus::transmitters() const {
    std::scoped_lock lock(mutex_);
    return model_.transmitters();
}

std::optional<Transmitter> SimBus::transmitter(std::uint8_t address) const {
    std::scoped_lock lock(mutex_);
    for (const Transmitter& transmitter : model_.transmitters()) {
        if (transmitter.address == address) {
            return transmitter;
        }
    }
    return std::nullopt;
}

bool SimBus::setFaults(std::uint8_t address, const Faults& faults) {
    std::scoped_lock lock(mutex_);
    return model_.setFaults(address, faults);
}

std::uint64_t SimBus::requestsSeen(std::uint8_t address) const {
    std::scoped_lock lock(mutex_);
    return model_.requestsSeen(address);
}

std::uint64_t SimBus::temperatureQueriesSeen() const {
    std::scoped_lock lock(mutex_);
    return model_.temperatureQueriesSeen();
}

std::vector<FrameRecord> SimBus::frames() const {
    std::scoped_lock lock(mutex_);
    return {log_.begin(), log_.end()};
}

void SimBus::flood(std::size_t count) {
    {
        std::scoped_lock lock(mutex_);
        pendingFlood_ += count;
    }
    wake();
}

void SimBus::inject(Bytes bytes) {
    {
        std::scoped_lock lock(mutex_);
        injected_.insert(injected_.end(), bytes.begin(), bytes.end());
    }
    wake();
}

}  // namespace orvell::sim
