#include "sim/sim_bus.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "sim/serial_line.h"

namespace orvell::sim {

namespace {

LineSettings initial_line(const std::vector<Transmitter>& transmitters) {
    if (transmitters.empty()) {
        return {};
    }
    return {baud_rate_of(transmitters.front().baud_code), transmitters.front().parity_code};
}

int line_baud_rate(int line_fd) {
    const auto line = line_of(line_fd);
    return line ? line->baud_rate : 0;
}

// The wait until `when` for ppoll: none when nothing is due, zero when it is already past.
std::optional<timespec> wait_until(std::optional<Clock::time_point> when) {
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

std::string system_error(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

}  // namespace

SimBus::SimBus(SimBusOptions options)
    : options_(std::move(options)), model_(options_.transmitters, options_.seed) {
    std::array<int, 2> pipe_ends{};
    if (pipe2(pipe_ends.data(), O_NONBLOCK | O_CLOEXEC) != 0) {
        throw std::runtime_error(system_error("cannot make the wake-up pipe"));
    }
    wake_read_ = UniqueFd(pipe_ends[0]);
    wake_write_ = UniqueFd(pipe_ends[1]);
}

SimBus::~SimBus() {
    stop();
}

void SimBus::start() {
    if (thread_.joinable()) {
        return;
    }
    endpoint_ = Endpoint::open(options_.endpoint, initial_line(options_.transmitters));
    {
        std::scoped_lock lock(mutex_);
        device_ = endpoint_.device();
        failure_.clear();
        // A flood asked for while the adapter was out has no line to go to.
        pending_flood_ = 0;
    }
    stop_requested_ = false;
    serving_ = true;
    thread_ =
        std::thread(&SimBus::serve, this, endpoint_.io_fd(), endpoint_.line_fd(), wake_read_.get());
}

void SimBus::stop() {
    halt();
    endpoint_.close();
    std::scoped_lock lock(mutex_);
    device_.clear();
}

void SimBus::pull_adapter() {
    stop();
}

void SimBus::plug_adapter() {
    start();
}

void SimBus::halt() {
    if (!thread_.joinable()) {
        return;
    }
    stop_requested_ = true;
    wake();
    thread_.join();
    serving_ = false;
}

void SimBus::wake() {
    const char byte = 'w';
    // A full pipe already wakes the thread; nothing more is needed then.
    [[maybe_unused]] const auto written = write(wake_write_.get(), &byte, 1);
}

void SimBus::serve(int io_fd, int line_fd, int wake_fd) {
    FrameCutter cutter;
    OutgoingQueue outgoing;
    std::array<std::uint8_t, 512> buffer{};
    auto gap = frame_gap(line_baud_rate(line_fd));
    while (!stop_requested_) {
        const auto timeout = wait_until(earliest(cutter.deadline(gap), outgoing.next_due()));
        std::array<pollfd, 2> fds{{{io_fd, POLLIN, 0}, {wake_fd, POLLIN, 0}}};
        if (ppoll(fds.data(), fds.size(), timeout ? &*timeout : nullptr, nullptr) < 0 &&
            errno != EINTR) {
            return fail(system_error("poll"));
        }
        if ((fds[1].revents & POLLIN) != 0) {
            while (read(wake_fd, buffer.data(), buffer.size()) > 0) {
            }
            take_flood(outgoing);
        }
        if ((fds[0].revents & POLLIN) != 0) {
            const ssize_t count = read(io_fd, buffer.data(), buffer.size());
            if (count == 0) {
                return fail("the line hung up");
            }
            if (count < 0 && errno != EAGAIN && errno != EINTR) {
                return fail(system_error("read"));
            }
            if (count > 0) {
                gap = frame_gap(line_baud_rate(line_fd));
                const std::span<const std::uint8_t> bytes(buffer.data(),
                                                          static_cast<std::size_t>(count));
                for (const CutFrame& frame : cutter.feed(bytes, Clock::now(), gap)) {
                    hear(frame, line_fd, outgoing);
                }
            }
        } else if ((fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
            return fail("the line hung up");
        }
        if (const auto frame = cutter.expire(Clock::now(), gap)) {
            hear(*frame, line_fd, outgoing);
        }
        if (!send_due(io_fd, outgoing)) {
            return;
        }
    }
}

void SimBus::hear(const CutFrame& frame, int line_fd, OutgoingQueue& outgoing) {
    const auto now = Clock::now();
    record(frame.complete ? Direction::Received : Direction::Dropped, frame.bytes, now);
    if (!frame.complete) {
        return;
    }
    std::optional<LineSettings> line;
    if (options_.strict_line) {
        line = line_of(line_fd);
    }
    std::vector<Transmission> replies;
    {
        std::scoped_lock lock(mutex_);
        replies = model_.hear(frame.bytes, now, line);
    }
    for (Transmission& reply : replies) {
        outgoing.push(std::move(reply.bytes), now + reply.delay,
                      options_.pace ? reply.character_time : Clock::duration::zero());
    }
}

bool SimBus::send_due(int io_fd, OutgoingQueue& outgoing) {
    for (;;) {
        const auto now = Clock::now();
        const auto due = outgoing.due(now);
        if (due.empty()) {
            return true;
        }
        const ssize_t count = write(io_fd, due.data(), due.size());
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0 && errno == EAGAIN) {
            // Nobody reads the line and its buffer is full: the rest is lost, as on a real bus.
            record(Direction::Sent, outgoing.drop_head(now), now);
            continue;
        }
        if (count < 0) {
            fail(system_error("write"));
            return false;
        }
        if (auto sent = outgoing.written(static_cast<std::size_t>(count), now)) {
            record(Direction::Sent, std::move(*sent), now);
        }
    }
}

void SimBus::take_flood(OutgoingQueue& outgoing) {
    Bytes bytes;
    {
        std::scoped_lock lock(mutex_);
        bytes = model_.random_bytes(std::exchange(pending_flood_, 0));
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
    {
        std::scoped_lock lock(mutex_);
        if (log_.size() == kLogCapacity) {
            log_.pop_front();
        }
        log_.push_back(entry);
    }
    if (options_.on_frame) {
        options_.on_frame(entry);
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

bool SimBus::set_faults(std::uint8_t address, const Faults& faults) {
    std::scoped_lock lock(mutex_);
    return model_.set_faults(address, faults);
}

std::uint64_t SimBus::requests_seen(std::uint8_t address) const {
    std::scoped_lock lock(mutex_);
    return model_.requests_seen(address);
}

std::uint64_t SimBus::temperature_queries_seen() const {
    std::scoped_lock lock(mutex_);
    return model_.temperature_queries_seen();
}

std::vector<FrameRecord> SimBus::frames() const {
    std::scoped_lock lock(mutex_);
    return {log_.begin(), log_.end()};
}

void SimBus::flood(std::size_t count) {
    {
        std::scoped_lock lock(mutex_);
        pending_flood_ += count;
    }
    wake();
}

}  // namespace orvell::sim
