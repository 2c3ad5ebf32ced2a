#include "sim/sim_bus.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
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
    : options_(std::move(options)),
      model_(options_.transmitters, options_.seed, options_.absentException) {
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
    if (!options_.tapPath.empty() && !tap_.isOpen()) {
        tap_ = Endpoint::open({EndpointSpec::Kind::Link, options_.tapPath}, gatewayLine());
    }
    EndpointSpec spec = options_.endpoint;
    if (!listenedAt_.empty()) {
        spec.path = listenedAt_;
    }
    endpoint_ = Endpoint::open(spec, initialLine(options_.transmitters));
    if (endpoint_.listens()) {
        listenedAt_ = hostPortOf(endpoint_.device());
    }
    {
        std::scoped_lock lock(mutex_);
        device_ = endpoint_.device();
        tapDevice_ = tap_.device();
        failure_.clear();
        // A flood asked for while the adapter was out has no line to go to.
        pendingFlood_ = 0;
        injected_.clear();
    }
    // Probed here, before anyone can hold the new line: the probe sets and restores its
    // settings, and would undo a master's own set meanwhile.
    const bool parityShows =
        !endpoint_.listens() && options_.strictLine && carriesParity(endpoint_.lineFd());
    stopRequested_ = false;
    serving_ = true;
    thread_ = std::thread(&SimBus::serve, this, endpoint_.ioFd(), endpoint_.lineFd(),
                          wakeRead_.get(), endpoint_.listens(), endpoint_.modbusTcp(), parityShows);
}

void SimBus::stop() {
    pullAdapter();
    tap_.close();
    std::scoped_lock lock(mutex_);
    tapDevice_.clear();
}

void SimBus::pullAdapter() {
    halt();
    endpoint_.close();
    std::scoped_lock lock(mutex_);
    device_.clear();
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

struct SimBus::Line {
    bool listens = false;
    // The master's end: the terminal, or the master's connection; -1 while none is connected.
    int io = -1;
    UniqueFd connection;
    // Where the master sets the line's baud rate and parity: the terminal's slave side.
    int settingsFd = -1;
    // Whether the terminal shows the parity the master set; found out once, before the master
    // opens the line, as it is the kernel's way with the line.
    bool parityShows = false;
    int tap = -1;
    Clock::duration gap{};
    // The line is one, but devices cut its bytes into frames in two ways: by length and
    // silence, as most of them and the traffic log do, and by silence alone.
    FrameCutter cutter;
    FrameCutter silenceCutter{FrameCutting::BySilenceAlone};
    OutgoingQueue outgoing;
    AdapterBuffer toMaster;
    std::optional<Plc> plc;
    // A Modbus TCP gateway's clients, each a master of its own, and the gateway between them
    // and the line.
    std::vector<UniqueFd> clients;
    std::optional<MbtcpGateway> gateway;
};

// A listening bus serves one master's connection at a time; a connection that comes while one
// is served is closed at once, refused, or served instead, as options_.busy says. When the master
// goes, its unfinished request and unsent replies go with it, and the bus waits for the next.
// Behind a Modbus TCP gateway the masters are its clients (several, if options_.busy says so),
// and the gateway is the one master on the line.
void SimBus::serve(int ioFd, int lineFd, int wakeFd, bool listens, bool modbusTcp,
                   bool parityShows) {
    // Named, so that a measurement in the same process can leave the bus's own work out.
    pthread_setname_np(pthread_self(), kThreadName);
    Line line;
    line.listens = listens;
    line.io = listens ? -1 : ioFd;
    line.settingsFd = lineFd;
    line.parityShows = parityShows;
    line.tap = tap_.isOpen() ? tap_.ioFd() : -1;
    line.gap = frameGap(lineRate(line));
    line.toMaster = AdapterBuffer(options_.bursts);
    if (options_.plc) {
        line.plc.emplace(*options_.plc, Clock::now(), frameGap(gatewayLine().baudRate));
    }
    if (modbusTcp) {
        const LineSettings settings = gatewayLine();
        line.gateway.emplace(options_.gatewayBehaviour,
                             characterTime(settings.baudRate, settings.parityCode), line.gap);
    }
    std::array<std::uint8_t, 512> buffer{};
    while (!stopRequested_) {
        const auto timeout = waitUntil(nextDue(line));
        const int listener = listens ? endpoint_.ioFd() : -1;
        std::vector<pollfd> fds{{line.io, POLLIN, 0},
                                {wakeFd, POLLIN, 0},
                                {listener, POLLIN, 0},
                                {line.tap, POLLIN, 0}};
        constexpr std::size_t kFirstClient = 4;
        for (const UniqueFd& client : line.clients) {
            fds.push_back({client.get(), POLLIN, 0});
        }
        if (ppoll(fds.data(), fds.size(), timeout ? &*timeout : nullptr, nullptr) < 0 &&
            errno != EINTR) {
            return fail(systemError("poll"));
        }
        if ((fds[1].revents & POLLIN) != 0) {
            while (read(wakeFd, buffer.data(), buffer.size()) > 0) {
            }
            takeFlood(line.outgoing);
        }
        if ((fds[3].revents & POLLIN) != 0) {
            countTapInput(line.tap);
        }
        bool gone = (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
        if ((fds[0].revents & POLLIN) != 0) {
            const ssize_t count = read(line.io, buffer.data(), buffer.size());
            const bool failed = count < 0 && errno != EAGAIN && errno != EINTR;
            if (failed && !listens) {
                return fail(systemError("read"));
            }
            gone = count == 0 || failed;
            if (count > 0) {
                line.gap = frameGap(lineRate(line));
                fromMaster(
                    line,
                    std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(count)),
                    Clock::now());
            }
        }
        try {
            if (gone) {
                if (!listens) {
                    return fail("the line hung up");
                }
                letMasterGo(line);
            }
            if (line.gateway) {
                // Taken before the requests that came after it was changed.
                line.gateway->setLineAvailable(lineAvailable_);
                fromClients(line, std::span(fds).subspan(kFirstClient));
            }
            // Taken only after a master that has gone is let go, so that one who closes and
            // connects again at once is not turned away as a second.
            if ((fds[2].revents & POLLIN) != 0) {
                if (UniqueFd connection = acceptConnection(listener); connection.valid()) {
                    if (line.gateway) {
                        takeClient(line, std::move(connection));
                    } else {
                        takeMaster(line, std::move(connection));
                    }
                }
            }
            for (FrameCutter* cutter : {&line.cutter, &line.silenceCutter}) {
                if (const auto frame = cutter->expire(Clock::now(), line.gap)) {
                    hear(line, *frame, cutter->cutting());
                }
            }
            if (line.plc) {
                runPlc(line, Clock::now());
            }
            if (line.gateway) {
                // What is due on the line is heard before the gateway judges silence or its
                // time-out: a late turn of this thread is no silence on the line.
                putOnLine(line);
                runGateway(line);
            }
            putOnLine(line);
            if (line.gateway) {
                toClients(line);
            }
            if (!deliver(line)) {
                if (!listens) {
                    return fail(systemError("write"));
                }
                letMasterGo(line);
            }
        } catch (const std::runtime_error& error) {
            // The gateway could not listen again at its address.
            return fail(error.what());
        }
    }
}

std::optional<Clock::time_point> SimBus::nextDue(const Line& line) const {
    auto due =
        earliest(earliest(line.cutter.deadline(line.gap), line.silenceCutter.deadline(line.gap)),
                 earliest(line.outgoing.nextDue(), line.toMaster.nextHandover()));
    if (line.gateway) {
        due = earliest(due, line.gateway->nextDue());
    }
    return line.plc ? earliest(due, line.plc->nextEvent()) : due;
}

void SimBus::letMasterGo(Line& line) {
    line.connection.reset();
    line.io = -1;
    line.cutter = FrameCutter{};
    line.silenceCutter = FrameCutter{FrameCutting::BySilenceAlone};
    line.outgoing = OutgoingQueue{};
    line.toMaster = AdapterBuffer(options_.bursts);
    if (options_.busy == BusyPolicy::Refuse) {
        endpoint_.listenAgain();
    }
}

void SimBus::takeMaster(Line& line, UniqueFd connection) {
    if (line.connection.valid() && options_.busy == BusyPolicy::Replace) {
        letMasterGo(line);
    }
    if (line.connection.valid()) {
        return;  // closed as it goes
    }
    line.connection = std::move(connection);
    line.io = line.connection.get();
    if (options_.busy == BusyPolicy::Refuse) {
        endpoint_.stopListening();
    }
}

// A Modbus TCP gateway with a client already takes another only when it serves several; one
// that replaces its client drops those it has.
void SimBus::takeClient(Line& line, UniqueFd connection) {
    if (!line.clients.empty() && options_.busy == BusyPolicy::Replace) {
        while (!line.clients.empty()) {
            dropClient(line, line.clients.back().get());
        }
    }
    if (!line.clients.empty() && options_.busy != BusyPolicy::Several) {
        return;  // closed as it goes
    }
    // Each reply goes out as soon as it is in, not held back to join the next.
    const int noDelay = 1;
    setsockopt(connection.get(), IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
    line.gateway->connected(connection.get());
    line.clients.push_back(std::move(connection));
    if (options_.busy == BusyPolicy::Refuse) {
        endpoint_.stopListening();
    }
}

void SimBus::dropClient(Line& line, int client) {
    line.gateway->disconnected(client);
    std::erase_if(line.clients, [&](const UniqueFd& fd) { return fd.get() == client; });
    if (line.clients.empty() && options_.busy == BusyPolicy::Refuse && endpoint_.ioFd() < 0) {
        endpoint_.listenAgain();
    }
}

// What the clients sent, `polled` in the order of line.clients. A client that has gone, or
// whose stream the gateway can no longer follow, is dropped.
void SimBus::fromClients(Line& line, std::span<const pollfd> polled) {
    std::vector<int> gone;
    std::array<std::uint8_t, 512> buffer{};
    for (const pollfd& client : polled) {
        bool lost = (client.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
        if ((client.revents & POLLIN) != 0) {
            const ssize_t count = read(client.fd, buffer.data(), buffer.size());
            lost = count == 0 || (count < 0 && errno != EAGAIN && errno != EINTR);
            if (count > 0 &&
                !line.gateway->fromClient(
                    client.fd,
                    std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(count)),
                    Clock::now())) {
                lost = true;
            }
        }
        if (lost) {
            gone.push_back(client.fd);
        }
    }
    for (const int client : gone) {
        dropClient(line, client);
    }
}

// The gateway's request whose last byte has left goes on the line as a master's would.
void SimBus::runGateway(Line& line) {
    const auto now = Clock::now();
    if (const auto frame = line.gateway->step(now)) {
        fromMaster(line, *frame, now);
    }
    std::scoped_lock lock(mutex_);
    gatewayTally_ = line.gateway->tally();
}

// A client that cannot take its reply is dropped; one that does not read loses it.
void SimBus::toClients(Line& line) {
    std::vector<int> failed;
    for (const GatewayReply& reply : line.gateway->takeReplies(Clock::now())) {
        const ssize_t count =
            send(reply.client, reply.bytes.data(), reply.bytes.size(), MSG_NOSIGNAL);
        if (count < 0 && errno != EAGAIN && errno != EINTR) {
            failed.push_back(reply.client);
        }
    }
    for (const int client : failed) {
        if (std::ranges::any_of(line.clients,
                                [&](const UniqueFd& fd) { return fd.get() == client; })) {
            dropClient(line, client);
        }
    }
}

// What goes out on the line reaches the master: through its adapter, or, behind a Modbus TCP
// gateway, the gateway waiting for a reply.
void SimBus::towardMaster(Line& line, std::span<const std::uint8_t> bytes, Clock::time_point now) {
    if (line.gateway) {
        line.gateway->heard(bytes, now);
    } else {
        line.toMaster.push(bytes, now);
    }
}

// Bytes the master wrote: the tap and the PLC hear them as they come, the transmitters as
// they cut them into frames.
void SimBus::fromMaster(Line& line, std::span<const std::uint8_t> bytes, Clock::time_point now) {
    toTap(line, bytes);
    if (line.plc) {
        countPlcOutcome(line.plc->hear(bytes, now));
    }
    for (const CutFrame& frame : line.cutter.feed(bytes, now, line.gap)) {
        hear(line, frame, line.cutter.cutting());
    }
    for (const CutFrame& frame : line.silenceCutter.feed(bytes, now, line.gap)) {
        hear(line, frame, line.silenceCutter.cutting());
    }
}

void SimBus::runPlc(Line& line, Clock::time_point now) {
    countPlcOutcome(line.plc->expire(now));
    if (const auto request = line.plc->request(now)) {
        {
            std::scoped_lock lock(mutex_);
            ++plcTally_.requests;
        }
        fromPlc(line, *request, now);
    }
}

// The PLC's request goes out on the line whole: the master and the tap hear it, and the
// transmitters hear it as a frame, those that cut by silence alone with whatever came just
// before it.
void SimBus::fromPlc(Line& line, const Bytes& request, Clock::time_point now) {
    record(Direction::PlcSent, request, now);
    towardMaster(line, request, now);
    toTap(line, request);
    const auto plcLine =
        line.listens || options_.strictLine ? std::optional(gatewayLine()) : std::nullopt;
    answer(line, request, FrameCutting::ByLengthAndSilence, plcLine, now);
    for (const CutFrame& frame : line.silenceCutter.feed(request, now, line.gap)) {
        hear(line, frame, line.silenceCutter.cutting());
    }
}

// The traffic log shows the line's frames as most devices cut them, by length and silence.
void SimBus::hear(Line& line, const CutFrame& frame, FrameCutting cutting) {
    const auto now = Clock::now();
    if (cutting == FrameCutting::ByLengthAndSilence) {
        record(frame.complete ? Direction::Received : Direction::Dropped, frame.bytes, now);
    }
    if (frame.complete) {
        answer(line, frame.bytes, cutting, heardAt(line), now);
    }
}

void SimBus::answer(Line& line, std::span<const std::uint8_t> frame, FrameCutting cutting,
                    const std::optional<LineSettings>& heardAt, Clock::time_point now) {
    std::vector<Transmission> replies;
    {
        std::scoped_lock lock(mutex_);
        replies = model_.hear(frame, now, heardAt, cutting);
    }
    // A gateway's line keeps real time: it forwards a reply once its last byte is in.
    const bool paced = options_.pace || line.gateway;
    for (Transmission& reply : replies) {
        line.outgoing.push(std::move(reply.bytes), now + reply.delay,
                           paced ? reply.characterTime : Clock::duration::zero());
    }
}

// The bytes of the transmissions go out on the line as they fall due: to the master through its
// adapter, to the tap, and to the PLC. A transmission is logged once its last byte is out.
void SimBus::putOnLine(Line& line) {
    for (;;) {
        const auto now = Clock::now();
        const auto due = line.outgoing.due(now);
        if (due.empty()) {
            return;
        }
        towardMaster(line, due, now);
        toTap(line, due);
        if (line.plc) {
            countPlcOutcome(line.plc->hear(due, now));
        }
        if (auto sent = line.outgoing.written(due.size(), now)) {
            record(Direction::Sent, std::move(*sent), now);
        }
    }
}

// False when the line fails (errno says why); a master's connection is written with send(), so
// that one the master has closed fails with EPIPE instead of raising SIGPIPE. Without a master
// the bytes are lost.
bool SimBus::deliver(Line& line) {
    for (;;) {
        const auto bytes = line.toMaster.handedOver(Clock::now());
        if (bytes.empty()) {
            return true;
        }
        if (line.io < 0) {
            line.toMaster.dropHandedOver();
            return true;
        }
        const ssize_t count = line.listens ? send(line.io, bytes.data(), bytes.size(), MSG_NOSIGNAL)
                                           : write(line.io, bytes.data(), bytes.size());
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0 && errno == EAGAIN) {
            // Nobody reads the line and its buffer is full: the rest is lost, as when a
            // master's adapter overflows.
            line.toMaster.dropHandedOver();
            return true;
        }
        if (count < 0) {
            return false;
        }
        line.toMaster.written(static_cast<std::size_t>(count));
    }
}

// A listener that does not keep up loses what its terminal cannot hold, as its own adapter
// would.
void SimBus::toTap(const Line& line, std::span<const std::uint8_t> bytes) const {
    if (line.tap >= 0) {
        [[maybe_unused]] const auto written = write(line.tap, bytes.data(), bytes.size());
    }
}

// What a listener writes into the tap goes nowhere; it is only counted.
void SimBus::countTapInput(int tapFd) {
    std::array<std::uint8_t, 512> buffer{};
    ssize_t count = 0;
    while ((count = read(tapFd, buffer.data(), buffer.size())) > 0) {
        bytesIntoTap_ += static_cast<std::uint64_t>(count);
    }
}

void SimBus::countPlcOutcome(std::optional<ReplyOutcome> outcome) {
    if (outcome) {
        std::scoped_lock lock(mutex_);
        plcTally_.count(*outcome);
    }
}

// The line's settings as the transmitters hear them, where they count: a gateway's own, or with
// a strict line those the master set.
std::optional<LineSettings> SimBus::heardAt(const Line& line) const {
    if (line.listens) {
        return gatewayLine();
    }
    if (!options_.strictLine) {
        return std::nullopt;
    }
    auto settings = lineOf(line.settingsFd);
    if (settings) {
        settings->parityKnown = line.parityShows;
    }
    return settings;
}

// Behind a gateway the line keeps the gateway's settings; the master cannot set them.
int SimBus::lineRate(const Line& line) const {
    return line.listens ? gatewayLine().baudRate : lineBaudRate(line.settingsFd);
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

std::string SimBus::tapDevice() const {
    std::scoped_lock lock(mutex_);
    return tapDevice_;
}

PlcTally SimBus::plcTally() const {
    std::scoped_lock lock(mutex_);
    return plcTally_;
}

void SimBus::setLineAvailable(bool available) {
    lineAvailable_ = available;
    wake();
}

GatewayTally SimBus::gatewayTally() const {
    std::scoped_lock lock(mutex_);
    return gatewayTally_;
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

void SimBus::connect(const Transmitter& transmitter) {
    std::scoped_lock lock(mutex_);
    model_.connect(transmitter);
}

bool SimBus::disconnect(std::uint8_t address) {
    std::scoped_lock lock(mutex_);
    return model_.disconnect(address);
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
