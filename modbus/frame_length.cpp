#include "modbus/frame_length.h"

#include "modbus/function_codes.h"

namespace orvell {

namespace {

// Address, function, two words, CRC: a read request, a single write, the echo
// of any write.
constexpr FrameLength kFourDataBytes{8};
// Address, function, first and count, byte count, the values, CRC.
constexpr FrameLength kMultipleWrite{9, 6};
// Address, function, byte count, the data, CRC.
constexpr FrameLength kReadReply{5, 2};
// Address, function with the exception bit, exception code, CRC.
constexpr FrameLength kExceptionReply{5};

}  // namespace

std::optional<FrameLength> requestLength(std::uint8_t function) {
    switch (function) {
        case kReadCoils:
        case kReadDiscreteInputs:
        case kReadHoldingRegisters:
        case kReadInputRegisters:
        case kWriteSingleCoil:
        case kWriteSingleRegister:
            return kFourDataBytes;
        case kWriteMultipleCoils:
        case kWriteMultipleRegisters:
            return kMultipleWrite;
        default:
            return std::nullopt;
    }
}

std::optional<FrameLength> replyLength(std::uint8_t function) {
    if (function > kExceptionBit) {
        return kExceptionReply;
    }
    switch (function) {
        case kReadCoils:
        case kReadDiscreteInputs:
        case kReadHoldingRegisters:
        case kReadInputRegisters:
            return kReadReply;
        case kWriteSingleCoil:
        case kWriteSingleRegister:
        case kWriteMultipleCoils:
        case kWriteMultipleRegisters:
            return kFourDataBytes;
        default:
            return std::nullopt;
    }
}

}  // namespace orvell
