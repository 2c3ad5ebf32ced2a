/*
 * Turns the bytes overheard on a line into timed events and pairs replies with the request waiting
 * for them. Arriving bytes join a buffer with their arrival times, and a loop asks findFrame what
 * begins at the first unread byte: a frame becomes an event, a byte that begins none is set aside,
 * and an unfinished frame stays for the next chunk. Bytes set aside are reported before the frame
 * after them, so events keep the order of the line. At most one request is outstanding; a matching
 * reply, a newer request, its time limit or lost bytes end its wait.
 */
#include "modbus/bus_decoder.h"

#include <algorithm>
#include <cassert>
#include <optional>

#include "modbus/frame_finder.h"
#include "modbus/frame_length.h"
#include "modbus/function_codes.h"
#include "modbus/other_function_frames.h"

namespace orvell {

namespace {

// The event of a whole frame whose last byte arrived at `time`.
BusEvent frameEvent(FrameKind kind, std::span<const std::uint8_t> frame,
                    BusClock::time_point time) {
    // The event takes its own copy of the bytes, because the span points into the decoder's
    // buffer, which is erased once decoding is done.
    BusEvent event{.time = time, .bytes = Frame(frame.begin(), frame.end())};
    switch (kind) {
        case FrameKind::Request:
            event.kind = BusEventKind::Request;
            event.address = frame[0];
            event.function = frame[1];
            event.registers = rangeNamed(frame);
            event.values = valuesWritten(frame);
            break;
        case FrameKind::Reply:
            event.address = frame[0];
            // Without the exception bit the function equals that of the request, which answers()
            // compares: 0x83 is told as function 3 with an exception.
            event.function = frame[1] & ~kExceptionBit;
            if ((frame[1] & kExceptionBit) != 0) {
                event.kind = BusEventKind::Exception;
                event.exceptionCode = frame[2];
                break;
            }
            event.kind = BusEventKind::Reply;
            event.values = valuesReplied(frame);
            // A write reply repeats the range it wrote. A read reply names none, so report() fills
            // it in from the request.
            if (isWriteFunction(frame[1])) {
                event.registers = rangeNamed(frame);
            }
            break;
        case FrameKind::TemperatureQuery:
            event.kind = BusEventKind::TemperatureQuery;
            break;
        case FrameKind::TemperatureReply:
            event.kind = BusEventKind::TemperatureReply;
            event.temperature = aaFloat(frame.subspan<3, 4>());
            break;
    }
    return event;
}

// A Modbus frame whose CRC fails: only its address and function are told.
BusEvent damagedEvent(std::span<const std::uint8_t> frame, BusClock::time_point time) {
    return {.kind = BusEventKind::CrcFailure,
            .time = time,
            .address = frame[0],
            .function = static_cast<std::uint8_t>(frame[1] & ~kExceptionBit),
            .bytes = Frame(frame.begin(), frame.end())};
}

// Whether `event` answers `request`.
bool answers(const BusEvent& event, const BusEvent& request) {
    // A damaged frame also counts as the answer when its address and function match, and so ends
    // the wait. Garbled bytes never do; they only mark it.
    switch (event.kind) {
        case BusEventKind::Reply:
        case BusEventKind::Exception:
        case BusEventKind::CrcFailure:
            return request.kind == BusEventKind::Request && event.address == request.address &&
                   event.function == request.function;
        case BusEventKind::TemperatureReply:
            return request.kind == BusEventKind::TemperatureQuery;
        default:
            return false;
    }
}

}  // namespace

BusDecoder::BusDecoder(BusWaits waits) : waits_(waits) {
    // With a quiet time of zero, chunks arriving at the same moment would count as separated by a
    // silence, and a frame cut between them would be lost.
    assert(waits.quiet > std::chrono::microseconds::zero());
}

std::vector<BusEvent> BusDecoder::feed(std::span<const std::uint8_t> bytes,
                                       BusClock::time_point arrival) {
    std::vector<BusEvent> events;
    if (bytes.empty()) {
        return events;
    }
    // The old bytes are settled before the new ones are appended, so that no frame is found across
    // the silence. Bytes already skipped count as pending too, even when nothing is left unread.
    if (pending() && arrival - lastArrival_ >= waits_.quiet) {
        decode(true, events);
    }
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    // One time for each byte: times_ runs parallel to bytes_, so the two must grow and shrink
    // together.
    times_.insert(times_.end(), bytes.size(), arrival);
    lastArrival_ = arrival;
    decode(false, events);
    // Bytes read are dropped once per call, after decoding, since the spans handed to findFrame
    // point into this buffer. What remains is the start of an unfinished frame, and read_ goes
    // back to its first byte.
    bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(read_));
    times_.erase(times_.begin(), times_.begin() + static_cast<std::ptrdiff_t>(read_));
    read_ = 0;
    return events;
}

std::vector<BusEvent> BusDecoder::expire(BusClock::time_point now) {
    std::vector<BusEvent> events;
    // Comes before the time limit is looked at, because the bytes held back may turn out to be the
    // awaited reply.
    if (pending() && now - lastArrival_ >= waits_.quiet) {
        decode(true, events);
        bytes_.clear();
        times_.clear();
        read_ = 0;
    }
    if (awaited_ && bytes_.empty() && now >= deadline()) {
        reportSkipped(events, false);
        endWait(deadline(), events);
    }
    return events;
}

std::vector<BusEvent> BusDecoder::lose() {
    std::vector<BusEvent> events;
    // Decoded while the request is still awaited, so that a reply already complete is paired with
    // it. Only then is the wait dropped, without a Timeout or GarbledReply event.
    if (pending()) {
        decode(true, events);
        bytes_.clear();
        times_.clear();
        read_ = 0;
    }
    awaited_.reset();
    return events;
}

std::optional<BusClock::time_point> BusDecoder::nextDeadline() const {
    std::optional<BusClock::time_point> next;
    if (pending()) {
        next = lastArrival_ + waits_.quiet;
    }
    // Bytes still unread may hold the reply: they settle the wait once read.
    if (awaited_ && read_ == bytes_.size()) {
        // Whichever comes first, the end of the silence or the time limit. With nothing pending
        // and no request waiting the result is empty.
        next = next ? std::min(*next, deadline()) : deadline();
    }
    return next;
}

std::span<const std::uint8_t> BusDecoder::awaitedBytes() const {
    if (!awaited_) {
        return {};
    }
    return awaited_->request.bytes;
}

BusClock::time_point BusDecoder::deadline() const {
    // Counted from the request's last byte: one that ended at 10 ms with a limit of 100 ms runs
    // out at 110 ms.
    return awaited_->request.time + waits_.replyLimit;
}

void BusDecoder::decode(bool final, std::vector<BusEvent>& events) {
    while (read_ < bytes_.size()) {
        // Judged by the first unread byte, not the last of its frame. With the limit at 110 ms, a
        // reply that begins at 109 ms and ends at 115 ms is still paired, while one beginning at
        // 110 ms comes too late.
        timeOutBefore(times_[read_], events);
        const std::span<const std::uint8_t> unread(bytes_.data() + read_, bytes_.size() - read_);
        // The awaited request is fetched anew on each turn, as the frame taken on the turn before
        // may have set or ended it.
        const FoundFrame found = findFrame(unread, awaitedBytes(), final);
        if (found.verdict == FoundFrame::Verdict::NeedMore) {
            // read_ stays at the start of the unfinished frame, so the next call tries again from
            // there with more bytes.
            return;
        }
        if (found.verdict == FoundFrame::Verdict::NoFrame) {
            skipped_.push_back({bytes_[read_], times_[read_], found.damaged});
            ++read_;
            // Noise that goes on is reported a frame's length at a time.
            if (skipped_.size() == kLongestRtuFrame) {
                reportSkipped(events, false);
            }
            continue;
        }
        // Goes before take(): a damaged reply among the skipped bytes must meet its request before
        // a new request ends that wait.
        reportSkipped(events, true);
        take(frameEvent(found.kind, unread.first(found.length), times_[read_ + found.length - 1]),
             events);
        read_ += found.length;
    }
    if (final) {
        reportSkipped(events, true);
    }
}

void BusDecoder::take(const BusEvent& frame, std::vector<BusEvent>& events) {
    if (frame.kind != BusEventKind::Request && frame.kind != BusEventKind::TemperatureQuery) {
        report(frame, events);
        return;
    }
    // A new request ends the wait for the last one's reply.
    endWait(frame.time, events);
    events.push_back(frame);
    // A broadcast to address 0 gets no reply, so nothing is awaited after it. A temperature query
    // has no address at all, which compares unequal to 0, and is awaited.
    const bool toAll = frame.address == std::uint8_t{0};
    if (!toAll) {
        awaited_ = Awaited{frame};
    }
}

void BusDecoder::timeOutBefore(BusClock::time_point time, std::vector<BusEvent>& events) {
    if (awaited_ && time >= deadline()) {
        reportSkipped(events, false);
        endWait(deadline(), events);
    }
}

void BusDecoder::endWait(BusClock::time_point time, std::vector<BusEvent>& events) {
    if (!awaited_) {
        return;
    }
    // The request's event is reused, so the outcome keeps its address, function and registers. Its
    // bytes are cleared because they were already reported with the request itself.
    BusEvent ended = std::move(awaited_->request);
    ended.kind = awaited_->bytesInstead ? BusEventKind::GarbledReply : BusEventKind::Timeout;
    ended.time = time;
    ended.bytes.clear();
    awaited_.reset();
    events.push_back(std::move(ended));
}

// The skipped bytes as frames of other functions where they are that and
// nothing else; otherwise as damaged frames where they fit whole among them
// (the one that ends exactly where the next frame begins first, else the
// likeliest), and as garbled bytes around them.
void BusDecoder::reportSkipped(std::vector<BusEvent>& events, bool atBoundary) {
    // Only at a boundary must the last skipped byte also end a frame, which is what the end-to-end
    // cut relies on. If that finds nothing, skipped_ is untouched and the search below takes over.
    if (atBoundary && reportOtherFunctions(events)) {
        return;
    }
    const std::size_t count = skipped_.size();
    std::size_t garbledFrom = 0;
    auto garbled = [&](std::size_t end) {
        // An empty stretch gives no event, which also keeps end - 1 from running below zero.
        if (end == garbledFrom) {
            return;
        }
        BusEvent event{.kind = BusEventKind::Garbled, .time = skipped_[end - 1].time};
        for (std::size_t k = garbledFrom; k < end; ++k) {
            event.bytes.push_back(skipped_[k].byte);
        }
        report(std::move(event), events);
    };
    std::size_t k = 0;
    while (k < count) {
        const std::array<std::size_t, 3>& damaged = skipped_[k].damaged;
        const std::size_t room = count - k;
        // With 8 bytes left and lengths 5, 8 and 0, the exact match takes 8 although 5 comes first
        // and fits. Zero marks an unused entry; it cannot match here, since room is at least 1.
        const auto exact = std::find(damaged.begin(), damaged.end(), room);
        const auto fitting = std::find_if(damaged.begin(), damaged.end(),
                                          [room](std::size_t n) { return n > 0 && n <= room; });
        const std::size_t length = exact != damaged.end()     ? *exact
                                   : fitting != damaged.end() ? *fitting
                                                              : 0;
        if (length == 0) {
            ++k;
            continue;
        }
        garbled(k);
        Frame frame;
        for (std::size_t i = k; i < k + length; ++i) {
            frame.push_back(skipped_[i].byte);
        }
        report(damagedEvent(frame, skipped_[k + length - 1].time), events);
        k += length;
        garbledFrom = k;
    }
    garbled(count);
    skipped_.clear();
}

// The skipped bytes cut end to end into frames of other functions and damaged
// frames, each ending where the next begins, when such a cut holds a frame of
// another function: reported so, and true. The first cut found is taken.
bool BusDecoder::reportOtherFunctions(std::vector<BusEvent>& events) {
    const std::size_t count = skipped_.size();
    Frame run;
    for (const SkippedByte& skipped : skipped_) {
        run.push_back(skipped.byte);
    }
    // reached[end]: where the frame ending at `end` begins, and whether it is
    // one of another function, for the ends a cut from the start reaches.
    struct Cut {
        std::size_t from = 0;
        bool other = false;
    };
    // One entry for each possible end, 0 to count. Frames have a length above zero, so going
    // through the starts in ascending order settles an entry before it is used as a start.
    std::vector<std::optional<Cut>> reached(count + 1);
    reached[0] = Cut{};
    for (std::size_t start = 0; start < count; ++start) {
        if (!reached[start]) {
            continue;
        }
        const std::size_t other = otherFunctionFrame(std::span(run).subspan(start));
        // An end already reached keeps its first cut. For 20 bytes with another function's frame
        // of 8 and then a damaged one of 12, entry 8 holds {0, true} and entry 20 holds {8,
        // false}.
        if (other > 0 && !reached[start + other]) {
            reached[start + other] = Cut{start, true};
        }
        for (const std::size_t length : skipped_[start].damaged) {
            if (length > 0 && start + length <= count && !reached[start + length]) {
                reached[start + length] = Cut{start, false};
            }
        }
    }
    if (count == 0 || !reached[count]) {
        return false;
    }
    // Every end reached leads back to the start.
    std::vector<Cut> cuts;
    // Walks from the last end to the start, so the cuts come out backwards and are reversed below.
    // In the example above, 20 leads to 8 and 8 to 0.
    for (std::size_t end = count; end > 0; end = reached[end]->from) {
        cuts.push_back(*reached[end]);
    }
    // Damaged frames alone do not justify this cut; they are left to reportSkipped(), which
    // returns to its own choice of lengths.
    if (std::none_of(cuts.begin(), cuts.end(), [](const Cut& cut) { return cut.other; })) {
        return false;
    }
    std::reverse(cuts.begin(), cuts.end());
    for (std::size_t k = 0; k < cuts.size(); ++k) {
        const std::size_t from = cuts[k].from;
        const std::size_t end = k + 1 < cuts.size() ? cuts[k + 1].from : count;
        const std::span<const std::uint8_t> frame = std::span(run).subspan(from, end - from);
        const BusClock::time_point time = skipped_[end - 1].time;
        report(cuts[k].other ? BusEvent{.kind = BusEventKind::OtherFunction,
                                        .time = time,
                                        .address = frame[0],
                                        .function = frame[1],
                                        .bytes = Frame(frame.begin(), frame.end())}
                             : damagedEvent(frame, time),
               events);
    }
    skipped_.clear();
    return true;
}

// A reply of any kind, a damaged frame or garbled bytes: paired with the
// request it answers, or marking the request as answered by something else.
void BusDecoder::report(BusEvent event, std::vector<BusEvent>& events) {
    if (awaited_ && answers(event, awaited_->request)) {
        event.replyTime = std::chrono::duration_cast<std::chrono::microseconds>(
            event.time - awaited_->request.time);
        // Taken from the request before the reset destroys it. This gives read replies, exceptions
        // and damaged replies their range.
        event.registers = awaited_->request.registers;
        awaited_.reset();
    } else if (awaited_ &&
               (event.kind == BusEventKind::CrcFailure || event.kind == BusEventKind::Garbled)) {
        // Makes endWait() tell a GarbledReply rather than a Timeout. Frames of other functions,
        // and intact replies that do not match, leave the wait as it is.
        awaited_->bytesInstead = true;
    }
    events.push_back(std::move(event));
}

}  // namespace orvell
