/*
 * Translates between the simulator's line settings and a terminal's termios attributes. Setting
 * and probing both read the current attributes first and change only what they need, so a
 * descriptor that is no terminal fails at that read with nothing changed.
 */
#include "sim/serial_line.h"

#include <termios.h>

#include <array>
#include <utility>

namespace orvell::sim {

namespace {

// The B constants are codes whose values POSIX leaves open, so rates are matched through this
// table in both directions.
constexpr std::array<std::pair<speed_t, int>, 9> kSpeeds{{{B1200, 1200},
                                                          {B2400, 2400},
                                                          {B4800, 4800},
                                                          {B9600, 9600},
                                                          {B19200, 19200},
                                                          {B38400, 38400},
                                                          {B57600, 57600},
                                                          {B115200, 115200},
                                                          {B230400, 230400}}};

std::optional<speed_t> speedOf(int baudRate) {
    for (const auto& [speed, rate] : kSpeeds) {
        if (rate == baudRate) {
            return speed;
        }
    }
    return std::nullopt;
}

int rateOf(speed_t speed) {
    for (const auto& [known, rate] : kSpeeds) {
        if (known == speed) {
            return rate;
        }
    }
    // 0 stands for a speed that the table does not hold.
    return 0;
}

}  // namespace

bool setLine(int fd, const LineSettings& settings) {
    const auto speed = speedOf(settings.baudRate);
    termios tio{};
    if (!speed || tcgetattr(fd, &tio) != 0) {
        return false;
    }
    cfmakeraw(&tio);
    // cfmakeraw leaves the stop bits, odd parity and hardware flow control as they were, so an
    // earlier user's choice would otherwise remain.
    tio.c_cflag &= ~static_cast<tcflag_t>(CSTOPB | PARENB | PARODD | CRTSCTS);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    if (settings.parityCode != kParityNone) {
        tio.c_cflag |= PARENB;
    }
    // PARENB alone means even parity; PARODD turns it to odd.
    if (settings.parityCode == kParityOdd) {
        tio.c_cflag |= PARODD;
    }
    return cfsetispeed(&tio, *speed) == 0 && cfsetospeed(&tio, *speed) == 0 &&
           tcsetattr(fd, TCSANOW, &tio) == 0;
}

std::optional<LineSettings> lineOf(int fd) {
    termios tio{};
    if (tcgetattr(fd, &tio) != 0) {
        return std::nullopt;
    }
    LineSettings settings;
    settings.baudRate = rateOf(cfgetospeed(&tio));
    if ((tio.c_cflag & PARENB) != 0) {
        settings.parityCode = (tio.c_cflag & PARODD) != 0 ? kParityOdd : kParityEven;
    } else {
        settings.parityCode = kParityNone;
    }
    return settings;
}

bool carriesParity(int fd) {
    termios before{};
    if (tcgetattr(fd, &before) != 0) {
        return false;
    }
    termios withParity = before;
    withParity.c_cflag |= PARENB;
    termios after{};
    // tcsetattr reports success if it could make any of the changes, so only reading the flags
    // back shows whether the parity was kept.
    const bool kept = tcsetattr(fd, TCSANOW, &withParity) == 0 && tcgetattr(fd, &after) == 0 &&
                      (after.c_cflag & PARENB) != 0;
    // Restored even when the probe failed, since the set may have gone through before the read
    // back did not.
    tcsetattr(fd, TCSANOW, &before);
    return kept;
}

}  // namespace orvell::sim
