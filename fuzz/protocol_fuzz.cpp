// Arbitrary bytes from the line and arbitrary operating state, fed through
// everything that touches received bytes: append-and-test, reset, clear,
// take-reply, the dispatch decision and the search step, and the decoder of a
// bus listened to. Besides the sanitizers, it traps when a verdict of the
// frame test changes in a way no further byte can justify, and when the
// decoder loses, repeats or reorders a byte or decodes bytes differently for
// the way they were cut. Replies to the questions of who a device is are found
// and taken apart without a look past the bytes at hand, and what is found in
// a prefix stays found as bytes arrive.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <bit>
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "modbus/bus_decoder.h"
#include "modbus/crc.h"
#include "modbus/device_identification.h"
#include "modbus/dispatch.h"
#include "modbus/frame_finder.h"
#include "modbus/frame_test.h"
#include "modbus/mbap.h"
#include "modbus/mbap_exchange.h"
#include "modbus/search_step.h"
#include "modbus/server_id.h"
#include "serial/receive_buffer.h"

namespace {

using orvell::FrameVerdict;

void check(bool holds) {
    if (!holds) {
        __builtin_trap();
    }
}

orvell::FilterInputs filterFrom(FuzzedDataProvider& in) {
    return {in.ConsumeIntegral<std::uint8_t>(), in.ConsumeIntegralInRange<std::uint8_t>(0, 2),
            static_cast<orvell::RequestCode>(in.ConsumeIntegral<std::uint8_t>()),
            in.ConsumeIntegral<std::uint8_t>(), in.ConsumeIntegral<std::uint8_t>()};
}

orvell::DispatchSnapshot snapshotFrom(FuzzedDataProvider& in) {
    return {static_cast<orvell::RequestCode>(in.ConsumeIntegral<std::uint8_t>()),
            in.ConsumeIntegral<std::uint8_t>(),
            in.ConsumeIntegral<std::uint8_t>(),
            in.ConsumeIntegral<std::uint8_t>(),
            in.ConsumeIntegral<std::uint8_t>(),
            in.ConsumeIntegral<std::uint8_t>(),
            in.ConsumeIntegral<std::uint8_t>()};
}

void checkDispatch(const orvell::DispatchResult& r, const orvell::DispatchSnapshot& s) {
    if (r.busPollIndex) {
        check(*r.busPollIndex == 0 || *r.busPollIndex < s.foundCount);
    }
    if (r.busCell) {
        check(r.busCell->row <= 85 && r.busCell->column >= 2 && r.busCell->column <= 6);
    }
    if (r.commParams) {
        check(r.commParams->parity <= 2 && r.commParams->baud <= 6);
    }
}

void checkSearchStep(const orvell::SearchStep& step) {
    check(step.progress >= 0 && step.progress <= 100);
    check(step.ends != step.send.has_value());
    check(step.nextProbe >= 1 && step.nextProbe <= 247);
}

// Growing the unread bytes one at a time: a frame that can no longer pass
// stays that way, a complete frame stays complete, and no verdict depends on
// a byte beyond the unread ones (`other` differs from `ring` in every one).
void checkVerdictsAsBytesArrive(FuzzedDataProvider& in) {
    const std::vector<std::uint8_t> bytes = in.ConsumeBytes<std::uint8_t>(255);
    const auto readPos = in.ConsumeIntegral<std::uint8_t>();
    const orvell::FilterInputs f = filterFrom(in);
    std::array<std::uint8_t, 256> ring{};
    std::array<std::uint8_t, 256> other{};
    for (std::size_t k = 0; k < bytes.size(); ++k) {
        ring[(readPos + k) % ring.size()] = bytes[k];
    }
    for (std::size_t i = 0; i < ring.size(); ++i) {
        other[i] = static_cast<std::uint8_t>(~ring[i]);
    }
    auto verdict = [&](const std::array<std::uint8_t, 256>& data, std::size_t unread) {
        return orvell::testFrame({data, readPos, unread}, f);
    };
    orvell::FrameJudgement before{FrameVerdict::NeedMore};
    for (std::size_t unread = 0; unread <= bytes.size(); ++unread) {
        if (unread > 0) {
            const std::size_t last = (readPos + unread - 1) % ring.size();
            other[last] = ring[last];
        }
        const orvell::FrameJudgement now = verdict(ring, unread);
        check(now == verdict(other, unread));
        check(before.verdict == FrameVerdict::NeedMore || now == before);
        check(now.verdict != FrameVerdict::Drop || (now.length >= 1 && now.length <= unread));
        before = now;
    }
}

void append(std::vector<orvell::BusEvent>& to, const std::vector<orvell::BusEvent>& more) {
    to.insert(to.end(), more.begin(), more.end());
}

// Whether two runs decoded the same events. A temperature is compared by its
// bits: four bytes off the line may be a NaN, which equals nothing.
bool sameEvents(const std::vector<orvell::BusEvent>& a, const std::vector<orvell::BusEvent>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t k = 0; k < a.size(); ++k) {
        orvell::BusEvent x = a[k];
        orvell::BusEvent y = b[k];
        if (std::bit_cast<std::uint32_t>(x.temperature) !=
            std::bit_cast<std::uint32_t>(y.temperature)) {
            return false;
        }
        x.temperature = y.temperature = 0;
        if (!(x == y)) {
            return false;
        }
    }
    return true;
}

// The bytes of the events in their order: every byte off the line is in
// exactly one event.
std::vector<std::uint8_t> bytesOf(const std::vector<orvell::BusEvent>& events) {
    std::vector<std::uint8_t> bytes;
    for (const orvell::BusEvent& event : events) {
        bytes.insert(bytes.end(), event.bytes.begin(), event.bytes.end());
        check(!event.replyTime || event.replyTime->count() >= 0);
    }
    return bytes;
}

// Arbitrary chunks at arbitrary times, with the clock looked at in between:
// no byte is lost, repeated or reordered. The same chunks at one moment decode
// as the bytes delivered whole.
void checkBusDecoder(FuzzedDataProvider& in) {
    using std::chrono::microseconds;
    const orvell::BusWaits waits{microseconds(in.ConsumeIntegralInRange(1, 1'000'000)),
                                 microseconds(in.ConsumeIntegralInRange(1, 100'000))};
    const orvell::BusClock::time_point moment{};
    orvell::BusDecoder timed(waits);
    orvell::BusDecoder cut(waits);
    std::vector<orvell::BusEvent> timedEvents;
    std::vector<orvell::BusEvent> cutEvents;
    std::vector<std::uint8_t> line;
    orvell::BusClock::time_point now = moment;
    while (in.remaining_bytes() > 0) {
        now += microseconds(in.ConsumeIntegralInRange(0, 200'000));
        if (in.ConsumeBool()) {
            append(timedEvents, timed.expire(now));
            continue;
        }
        std::vector<std::uint8_t> chunk =
            in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange(0, 300));
        if (in.ConsumeBool()) {
            // Closed by their CRC, as a frame is: frames are found far more often.
            const std::uint16_t crc = orvell::crc16(chunk.data(), chunk.size());
            chunk.push_back(static_cast<std::uint8_t>(crc & 0xFFU));
            chunk.push_back(static_cast<std::uint8_t>(crc >> 8));
        }
        append(timedEvents, timed.feed(chunk, now));
        append(cutEvents, cut.feed(chunk, moment));
        line.insert(line.end(), chunk.begin(), chunk.end());
    }
    append(timedEvents, timed.expire(now + waits.quiet));
    append(cutEvents, cut.expire(moment + waits.quiet));
    orvell::BusDecoder whole(waits);
    std::vector<orvell::BusEvent> wholeEvents = whole.feed(line, moment);
    append(wholeEvents, whole.expire(moment + waits.quiet));
    check(bytesOf(timedEvents) == line);
    check(bytesOf(cutEvents) == line);
    check(sameEvents(cutEvents, wholeEvents));
}

// Arbitrary bytes while a report of the server ID or a read of device
// identification waits for its reply, given one byte more at a time (each in a
// buffer of its exact size, so that a look past it is caught): a frame found
// stays found with its length, and what it is taken apart into lies within it.
void checkIdentityReplies(FuzzedDataProvider& in) {
    const auto slave = in.ConsumeIntegral<std::uint8_t>();
    const std::vector<std::uint8_t> awaited =
        in.ConsumeBool()
            ? orvell::reportServerIdRequest(slave)
            : orvell::deviceIdentificationRequest(slave, in.ConsumeIntegral<std::uint8_t>());
    const std::vector<std::uint8_t> bytes = in.ConsumeRemainingBytes<std::uint8_t>();
    std::optional<orvell::FoundFrame> whole;
    for (std::size_t count = 0; count <= bytes.size(); ++count) {
        const std::vector<std::uint8_t> head(bytes.begin(),
                                             bytes.begin() + static_cast<std::ptrdiff_t>(count));
        const orvell::FoundFrame found = orvell::findFrame(head, awaited, false);
        if (whole) {
            check(found == *whole);
            continue;
        }
        check(found.verdict != orvell::FoundFrame::Verdict::Whole ||
              (found.length <= count && found.length <= 256));
        if (found.verdict != orvell::FoundFrame::Verdict::Whole) {
            continue;
        }
        whole = found;
        const std::vector<std::uint8_t> frame(
            head.begin(), head.begin() + static_cast<std::ptrdiff_t>(found.length));
        if (const auto id = orvell::serverIdIn(frame, slave)) {
            check(id->size() + 5 == frame.size());
        }
        if (const auto identification = orvell::deviceIdentificationIn(frame, awaited)) {
            std::size_t carried = 0;
            for (const orvell::IdentificationObject& object : identification->objects) {
                carried += 2 + object.value.size();
            }
            check(carried + 10 == frame.size());
        }
    }
}

// An MBAP stream cut as it arrives, in arbitrary chunks, each cut made on a copy of exactly
// the bytes that arrived: a cut reads no byte past them (ASan), a whole frame lies within
// them, a stream that cannot be cut is named, and a frame taken as the reply of the request
// outstanding becomes an RTU frame whose CRC checks.
void checkMbapStream(FuzzedDataProvider& in) {
    orvell::MbapExchange exchange;
    const std::vector<std::uint8_t> request = in.ConsumeBytes<std::uint8_t>(8);
    exchange.write(request);
    exchange.due(orvell::MbapExchange::Clock::time_point{});
    std::vector<std::uint8_t> stream;
    while (in.remaining_bytes() > 0) {
        const std::vector<std::uint8_t> chunk =
            in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange(0, 300));
        stream.insert(stream.end(), chunk.begin(), chunk.end());
        for (;;) {
            const std::vector<std::uint8_t> arrived(stream);
            const orvell::MbapCut cut = orvell::cutMbap(arrived);
            if (cut.kind == orvell::MbapCut::Kind::Incomplete) {
                break;
            }
            if (cut.kind != orvell::MbapCut::Kind::Whole) {
                check(!orvell::mbapProblemText(cut).empty());
                stream.clear();
                break;
            }
            check(cut.size >= orvell::kMbapHeaderLength + 1 && cut.size <= arrived.size());
            const std::span<const std::uint8_t> frame(arrived.data(), cut.size);
            if (const auto rtu = exchange.reply(frame)) {
                check(orvell::crc16(rtu->data(), rtu->size()) == 0);
            }
            stream.erase(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(cut.size));
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    switch (in.ConsumeIntegralInRange(0, 4)) {
        case 0:
            checkVerdictsAsBytesArrive(in);
            return 0;
        case 1:
            checkBusDecoder(in);
            return 0;
        case 2:
            checkIdentityReplies(in);
            return 0;
        case 3:
            checkMbapStream(in);
            return 0;
        default:
            break;
    }
    orvell::ReceiveBuffer buffer;
    orvell::FilterInputs filter = filterFrom(in);
    orvell::DispatchSnapshot snapshot = snapshotFrom(in);
    std::uint16_t probe = in.ConsumeIntegral<std::uint16_t>();
    orvell::ReceiveBuffer::Clock::time_point now{};
    while (in.remaining_bytes() > 0) {
        switch (in.ConsumeIntegralInRange(0, 5)) {
            case 0: {
                const std::vector<std::uint8_t> batch =
                    in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange(0, 300));
                buffer.appendAndTest(batch.data(), batch.size(), filter, now);
                break;
            }
            case 1:
                if (const auto reply = buffer.takeReply()) {
                    check(reply->size() <= 255);
                    checkDispatch(orvell::dispatchReply(*reply, snapshot), snapshot);
                    const orvell::SearchStep step =
                        orvell::searchStep(probe, std::span<const std::uint8_t>(*reply));
                    checkSearchStep(step);
                    probe = step.nextProbe;
                }
                break;
            case 2:
                buffer.reset();
                break;
            case 3:
                // The line falls quiet for up to twice the shortest frame gap.
                now += std::chrono::milliseconds(in.ConsumeIntegralInRange(0, 100));
                break;
            case 4:
                filter = filterFrom(in);
                break;
            default:
                snapshot = snapshotFrom(in);
                break;
        }
        check(buffer.unreadCount() <= 255);
    }
    return 0;
}
