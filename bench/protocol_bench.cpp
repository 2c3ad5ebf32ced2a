// The CRC and the frame test over the replies the tool sees most: the 9-byte
// primary-value reply of every poll. The plain bitwise CRC is the reference
// the table-driven one is measured against. The decoder of a bus listened to,
// over the traffic of a shared bus.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <vector>

#include "bench/shared_bus_round.h"
#include "modbus/bus_decoder.h"
#include "modbus/crc.h"
#include "modbus/frame_test.h"
#include "modbus/frames.h"
#include "serial/receive_buffer.h"

namespace {

using orvell::bench::Bytes;
using orvell::bench::sharedBusRound;
using orvell::bench::withCrc;

std::uint16_t bitwiseCrc(const std::uint8_t* data, std::size_t count) {
    std::uint16_t crc = 0xFFFF;
    for (std::size_t i = 0; i < count; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 1U) != 0 ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001U)
                                  : static_cast<std::uint16_t>(crc >> 1);
        }
    }
    return crc;
}

const Bytes kValueReply = withCrc({0x05, 0x03, 0x04, 0x42, 0xC8, 0x00, 0x00});

Bytes runOf(std::size_t count) {
    Bytes bytes(count);
    for (std::size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 37 + 11);
    }
    return bytes;
}

template <std::uint16_t (*Crc)(const std::uint8_t*, std::size_t)>
void crcOverBytes(benchmark::State& state) {
    const Bytes bytes = runOf(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(Crc(bytes.data(), bytes.size()));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(crcOverBytes<orvell::crc16>)->Name("Crc16Table")->Arg(6)->Arg(7)->Arg(253);
BENCHMARK(crcOverBytes<bitwiseCrc>)->Name("Crc16Bitwise")->Arg(6)->Arg(7)->Arg(253);

// The frame test alone, on a reply that sits across the end of the ring,
// with all of its bytes there (Complete) or only the first five (NeedMore).
void frameTest(benchmark::State& state) {
    std::array<std::uint8_t, 256> ring{};
    const std::uint8_t readPos = 252;
    for (std::size_t k = 0; k < kValueReply.size(); ++k) {
        ring[(readPos + k) % ring.size()] = kValueReply[k];
    }
    const orvell::RingView view{ring, readPos, static_cast<std::size_t>(state.range(0))};
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            orvell::testFrame(view, {5, 0, orvell::RequestCode::PollPrimaryValue, 5}));
    }
}
BENCHMARK(frameTest)->Name("FrameTestValueReply")->Arg(9)->Arg(5);

// What one poll reply costs the receive path: append it under the lock and
// test it, then take it out as the worker does. With noise in front, the
// frame test first drops the noise byte by byte.
void appendTestTake(benchmark::State& state) {
    Bytes batch(static_cast<std::size_t>(state.range(0)), 0x00);
    batch.insert(batch.end(), kValueReply.begin(), kValueReply.end());
    orvell::ReceiveBuffer buffer;
    const orvell::FilterInputs filter{5, 0, orvell::RequestCode::PollPrimaryValue, 5};
    const auto arrival = orvell::ReceiveBuffer::Clock::now();
    for (auto _ : state) {
        buffer.appendAndTest(batch.data(), batch.size(), filter, arrival);
        benchmark::DoNotOptimize(buffer.takeReply());
    }
}
BENCHMARK(appendTestTake)->Name("ReceiveBufferReply/noiseBytes")->Arg(0)->Arg(20);

// The decoder over rounds of a shared bus (bench/shared_bus_round.h), handed over in chunks of the
// given size (1: byte by byte; 32: the bursts of a USB adapter; 158: a round at once), each 2 ms
// after the last. Frames a second in items_per_second.
void busDecoderSharedBus(benchmark::State& state) {
    const Bytes round = sharedBusRound();
    const auto chunk = static_cast<std::size_t>(state.range(0));
    orvell::BusDecoder decoder(
        {.replyLimit = std::chrono::seconds(1), .quiet = std::chrono::milliseconds(50)});
    orvell::BusClock::time_point now{};
    std::int64_t frames = 0;
    std::int64_t misread = 0;
    for (auto _ : state) {
        for (std::size_t at = 0; at < round.size(); at += chunk) {
            const std::size_t count = std::min(chunk, round.size() - at);
            now += std::chrono::milliseconds(2);
            for (const orvell::BusEvent& event : decoder.feed({round.data() + at, count}, now)) {
                frames += event.bytes.empty() ? 0 : 1;
                misread += event.kind == orvell::BusEventKind::Garbled ||
                                   event.kind == orvell::BusEventKind::CrcFailure
                               ? 1
                               : 0;
            }
        }
    }
    if (misread > 0) {
        state.SkipWithError("the round did not decode into its frames");
    }
    state.SetItemsProcessed(frames);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * round.size()));
}
BENCHMARK(busDecoderSharedBus)->Name("BusDecoderSharedBus/chunk")->Arg(1)->Arg(32)->Arg(158);

}  // namespace
