/*
 * Copies the four line settings between a port's control block and the settings record, checking
 * them only on the way to the port.
 */
#include "serial/line_dcb.h"

namespace orvell {

LineSettings settingsFromDcb(const DCB& line) {
    LineSettings settings;
    settings.baudRate = line.BaudRate;
    settings.byteSize = line.ByteSize;
    settings.parity = line.Parity;
    settings.stopBits = line.StopBits;
    return settings;
}

std::optional<DCB> dcbFromSettings(DCB line, const LineSettings& settings) {
    // EVENPARITY is 2, so the comparison admits none, odd and even and shuts out mark and space.
    const bool known = settings.baudRate > 0 && settings.byteSize >= 5 && settings.byteSize <= 8 &&
                       settings.parity <= EVENPARITY &&
                       (settings.stopBits == ONESTOPBIT || settings.stopBits == TWOSTOPBITS);
    if (!known) {
        return std::nullopt;
    }
    line.BaudRate = settings.baudRate;
    line.ByteSize = settings.byteSize;
    line.Parity = settings.parity;
    line.StopBits = settings.stopBits;
    // Parity checking follows the parity: even parity turns it on, none turns it off.
    line.fParity = settings.parity != NOPARITY ? TRUE : FALSE;
    return line;
}

}  // namespace orvell
