/*
 * Takes each request through a queue, the line and a list of timed replies, with one request on
 * the line at a time. fromClient queues it, step starts it and returns its frame once the last
 * byte has left, and heard gathers the answer, which waits in replies_ until takeReplies hands it
 * out. Nothing here sleeps or reads a clock: the caller passes the time and learns from nextDue
 * when to call again.
 */
#include "sim/mbtcp_gateway.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "modbus/exception_name.h"
#include "modbus/frame_length.h"
#include "sim/transmitter.h"

namespace orvell::sim {

namespace {

constexpr std::uint8_t kBroadcast = 0;

}  // namespace

MbtcpGateway::MbtcpGateway(GatewayBehaviour behaviour, Clock::duration characterTime,
                           Clock::duration gap)
    : behaviour_(behaviour), characterTime_(characterTime), gap_(gap) {}

// A number used again starts afresh, with an empty cutter and the first-reply delay still to come.
void MbtcpGateway::connected(int client) {
    clients_[client] = Client{};
}

void MbtcpGateway::disconnected(int client) {
    clients_.erase(client);
    std::erase_if(queue_, [&](const Request& request) { return request.client == client; });
    std::erase_if(replies_, [&](const GatewayReply& reply) { return reply.client == client; });
    if (onLine_ && onLine_->request.client == client) {
        // The line still carries it; only its reply has nobody to go to.
        onLine_->request.client = -1;
    }
}

bool MbtcpGateway::fromClient(int client, std::span<const std::uint8_t> bytes,
                              Clock::time_point now) {
    Client& from = clients_[client];
    MbapCutter::Cut cut = from.cutter.feed(bytes);
    tally_.wrongProtocol += cut.wrongProtocol ? 1 : 0;
    for (MbapRequest& mbap : cut.requests) {
        ++tally_.requests;
        if (from.unanswered > 0) {
            ++tally_.overlapping;
        }
        Request request{client, std::move(mbap)};
        const bool answered = request.mbap.rtu[0] != kBroadcast;
        if (!lineAvailable_) {
            // Raised first because answer() lowers it again.
            ++from.unanswered;
            ++tally_.unavailable;
            answerException(request, kGatewayPathUnavailable, now);
            continue;
        }
        // A queued request blocks others even before step starts it, so of two in one feed the
        // second is dropped. A dropped one is not counted as unanswered, since no reply would ever
        // lower the count.
        if (!behaviour_.queues && (onLine_ || !queue_.empty())) {
            ++tally_.dropped;
            continue;
        }
        from.unanswered += answered ? 1 : 0;
        queue_.push_back(std::move(request));
    }
    return !cut.lost;
}

std::optional<Bytes> MbtcpGateway::step(Clock::time_point now) {
    if (!lineAvailable_) {
        // A request already on the line is left to run its course.
        for (const Request& request : std::exchange(queue_, {})) {
            ++tally_.unavailable;
            answerException(request, kGatewayPathUnavailable, now);
        }
    }
    if (onLine_ && !onLine_->awaitingReply && now >= onLine_->sent) {
        Bytes frame = onLine_->request.mbap.rtu;
        if (frame[0] == kBroadcast) {
            // Counted from the last byte, not from `now`, so a late call does not lengthen the
            // silence.
            lineFreeAt_ = onLine_->sent + gap_;
            onLine_.reset();
        } else {
            onLine_->awaitingReply = true;
        }
        return frame;
    }
    // Ends replies whose length is not known or not reached. With 1041 us a character and a gap of
    // 4007 us, that is 5048 us after the last bytes came. judgeReply may finish the request, so
    // the next check tests onLine_ again.
    if (onLine_ && onLine_->awaitingReply && !onLine_->reply.empty() &&
        now - onLine_->lastReplyByte >= characterTime_ + gap_) {
        judgeReply(onLine_->reply.size(), now);
    }
    // Measured from the request's last byte, so noise or a partial reply does not extend it.
    if (onLine_ && onLine_->awaitingReply && now >= onLine_->sent + behaviour_.responseTimeout) {
        ++tally_.timedOut;
        answerException(onLine_->request, kGatewayTargetFailed, now);
        lineFreeAt_ = now + gap_;
        onLine_.reset();
    }
    startNext(now);
    return std::nullopt;
}

void MbtcpGateway::startNext(Clock::time_point now) {
    if (onLine_ || queue_.empty() || now < lineFreeAt_) {
        return;
    }
    OnLine next;
    next.request = std::move(queue_.front());
    queue_.pop_front();
    // An 8-byte request at 1041 us a character has left 8328 us from now; step holds its frame
    // back until then.
    next.sent = now + characterTime_ * static_cast<int>(next.request.mbap.rtu.size());
    onLine_ = std::move(next);
}

void MbtcpGateway::heard(std::span<const std::uint8_t> bytes, Clock::time_point now) {
    if (!onLine_ || !onLine_->awaitingReply) {
        return;
    }
    onLine_->reply.insert(onLine_->reply.end(), bytes.begin(), bytes.end());
    onLine_->lastReplyByte = now;
    // The line hands over each byte as it starts; it is in one character time later.
    const auto lastByteIn = now + characterTime_;
    // Bytes past the expected length are not judged. A reply of unknown length is cut off at the
    // longest frame, so the buffer cannot keep growing.
    if (const auto length = replyLength(); length && onLine_->reply.size() >= *length) {
        judgeReply(*length, lastByteIn);
    } else if (onLine_->reply.size() >= kLongestRtuFrame) {
        judgeReply(onLine_->reply.size(), lastByteIn);
    }
}

std::optional<std::size_t> MbtcpGateway::replyLength() const {
    const Bytes& reply = onLine_->reply;
    if (reply.size() < 2) {
        return std::nullopt;
    }
    const auto length = orvell::replyLength(reply[1]);
    if (!length) {
        return std::nullopt;
    }
    if (!length->byteCountAt) {
        return length->fixed;
    }
    if (reply.size() <= *length->byteCountAt) {
        return std::nullopt;
    }
    // A reply beginning 01 03 04 carries four data bytes, nine in all with address, function, byte
    // count and CRC.
    return length->fixed + reply[*length->byteCountAt];
}

// A reply with a wrong CRC is no reply: the gateway waits on, until its time-out.
void MbtcpGateway::judgeReply(std::size_t length, Clock::time_point in) {
    const std::span<const std::uint8_t> frame(onLine_->reply.data(), length);
    if (!crcMatches(frame)) {
        // Drops everything heard, so that a later reply starts at index 0, where its address is
        // expected.
        onLine_->reply.clear();
        return;
    }
    Bytes reply(frame.begin(), frame.end() - 2);
    // The old CRC was left off above, as it covers the address replaced here.
    reply[0] = onLine_->request.mbap.rtu[0];
    appendCrc(reply);
    answer(onLine_->request, reply, in);
    lineFreeAt_ = in + gap_;
    // Comes last because answer() reads the request from onLine_ by reference.
    onLine_.reset();
}

void MbtcpGateway::answerException(const Request& request, std::uint8_t code,
                                   Clock::time_point now) {
    const Bytes& rtu = request.mbap.rtu;
    answer(request, exceptionReply(rtu[0], rtu[1], code), now);
}

// Replies to one client keep their order, a slow first one holding back those after it.
void MbtcpGateway::answer(const Request& request, const Bytes& reply, Clock::time_point now) {
    const auto client = clients_.find(request.client);
    // The client may have gone while its request was on the line.
    if (client == clients_.end()) {
        return;
    }
    Clock::time_point due = now;
    if (!std::exchange(client->second.answeredOnce, true)) {
        due += behaviour_.firstReplyDelay;
    }
    // If the first reply is due at 500 ms, one that is ready at 100 ms also waits until 500.
    for (const GatewayReply& earlier : replies_) {
        if (earlier.client == request.client) {
            due = std::max(due, earlier.due);
        }
    }
    if (client->second.unanswered > 0) {
        --client->second.unanswered;
    }
    replies_.push_back({request.client, mbapReply(request.mbap.transaction, reply), due});
}

std::vector<GatewayReply> MbtcpGateway::takeReplies(Clock::time_point now) {
    std::vector<GatewayReply> due;
    std::erase_if(replies_, [&](GatewayReply& reply) {
        if (reply.due > now) {
            return false;
        }
        due.push_back(std::move(reply));
        return true;
    });
    return due;
}

// Each time here mirrors a condition in step or takeReplies. Change both together, or the caller
// sleeps too long or wakes for nothing. Empty when nothing is pending.
std::optional<Clock::time_point> MbtcpGateway::nextDue() const {
    std::optional<Clock::time_point> next;
    const auto consider = [&](Clock::time_point when) {
        next = next ? std::min(*next, when) : when;
    };
    if (onLine_ && !onLine_->awaitingReply) {
        consider(onLine_->sent);
    }
    if (onLine_ && onLine_->awaitingReply) {
        consider(onLine_->sent + behaviour_.responseTimeout);
        if (!onLine_->reply.empty()) {
            consider(onLine_->lastReplyByte + characterTime_ + gap_);
        }
    }
    // The clock's zero point counts as long past, so requests to be turned away are due at once,
    // even behind one still on the line.
    if (!queue_.empty() && (!onLine_ || !lineAvailable_)) {
        // Waiting for a free line, or to be turned away from an unavailable one.
        consider(lineAvailable_ ? lineFreeAt_ : Clock::time_point{});
    }
    for (const GatewayReply& reply : replies_) {
        consider(reply.due);
    }
    return next;
}

}  // namespace orvell::sim
