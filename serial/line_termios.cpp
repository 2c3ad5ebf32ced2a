/*
 * Translates between termios flags and the settings record through two tables that serve both
 * directions. Reading also keeps the whole termios in the record, and writing starts from that
 * copy, so flags outside the four settings survive the round trip. A record should therefore come
 * from settingsFromTermios before it is changed and turned back.
 */
#include "serial/line_termios.h"

#include <array>
#include <cstdint>
#include <utility>

namespace orvell {

namespace {

constexpr std::array<std::pair<std::uint32_t, speed_t>, 30> kSpeeds{{
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
}};

// Ordered by size without gaps, since termiosFromSettings indexes it by size minus 5.
constexpr std::array<std::pair<std::uint8_t, tcflag_t>, 4> kByteSizes{{
    {5, CS5},
    {6, CS6},
    {7, CS7},
    {8, CS8},
}};

std::optional<speed_t> speedOf(std::uint32_t baudRate) {
    for (const auto& [baud, speed] : kSpeeds) {
        if (baud == baudRate) {
            return speed;
        }
    }
    return std::nullopt;
}

std::uint32_t baudRateOf(speed_t speed) {
    for (const auto& [baud, known] : kSpeeds) {
        if (known == speed) {
            return baud;
        }
    }
    // The table has no entry for 0, so a record with this baud rate cannot be turned back into a
    // termios.
    return 0;
}

}  // namespace

LineSettings settingsFromTermios(const termios& line) {
    LineSettings settings;
    settings.baudRate = baudRateOf(cfgetospeed(&line));
    for (const auto& [size, flag] : kByteSizes) {
        // The size is a field of several bits, so it is masked and compared whole; testing single
        // bits would confuse CS7 with CS8.
        if ((line.c_cflag & CSIZE) == flag) {
            settings.byteSize = size;
        }
    }
    if ((line.c_cflag & PARENB) != 0) {
        settings.parity = (line.c_cflag & PARODD) != 0 ? 1 : 2;
    } else {
        settings.parity = 0;
    }
    settings.stopBits = (line.c_cflag & CSTOPB) != 0 ? 2 : 0;
    settings.line = line;
    return settings;
}

std::optional<termios> termiosFromSettings(const LineSettings& settings) {
    const std::optional<speed_t> speed = speedOf(settings.baudRate);
    // The size check also guards the table index below: 5 gives 0 and 8 gives 3.
    if (!speed || settings.byteSize < 5 || settings.byteSize > 8 || settings.parity > 2 ||
        (settings.stopBits != 0 && settings.stopBits != 2)) {
        return std::nullopt;
    }
    termios line = settings.line;
    cfsetispeed(&line, *speed);
    cfsetospeed(&line, *speed);
    // Old bits must go before new ones are set: on Linux, CS7 put over CS8 would still read as
    // CS8. CMSPAR goes too, as it would turn odd or even parity into mark or space.
    line.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB);
    line.c_cflag |= kByteSizes[settings.byteSize - 5].second;
    if (settings.parity == 1) {
        line.c_cflag |= PARENB | PARODD;
    } else if (settings.parity == 2) {
        line.c_cflag |= PARENB;
    }
    if (settings.stopBits == 2) {
        line.c_cflag |= CSTOPB;
    }
    return line;
}

}  // namespace orvell
