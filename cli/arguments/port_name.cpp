/*
 * Turns the operator's text for a port into a PortName and back into text for messages. A PortName
 * goes either by a positive number or, with number 0, by its path, and the other functions test
 * the number to tell which. Both look a COMn up in the port entries, one to show its device and
 * one to fix its name.
 */
#include "cli/arguments/port_name.h"

#include <filesystem>

#include "cli/arguments/number_text.h"
#include "serial/cn_comm.h"
#include "serial/gateway_address.h"
#include "serial/pinned_port.h"

namespace orvell::cli {

std::optional<PortName> parsePortName(std::string_view text) {
    if (text.starts_with("COM")) {
        // The lowest is 1 because 0 marks a port that goes by its path. Every text starting with
        // "COM" is settled here, so "COM1/x" is refused, not taken as a relative path.
        const std::optional<long long> number =
            parseNumber(text.substr(3), 1, CnComm::kHighestPort);
        if (!number) {
            return std::nullopt;
        }
        return PortName{static_cast<int>(*number), {}};
    }
    if (text.starts_with("tcp://") || text.starts_with("mbtcp://")) {
        // Parsed only as a check: the text is kept whole, scheme included.
        if (!parseGatewayAddress(text).address) {
            return std::nullopt;
        }
        return PortName{0, std::string(text)};
    }
    if (text.starts_with("/")) {
        return PortName{0, std::string(text)};
    }
    // A relative path ("./com1", "links/COM1") is taken from the working
    // folder, where the command starts; a bare name ("ttyUSB0") is no path.
    if (text.find('/') != std::string_view::npos) {
        std::error_code error;
        const std::filesystem::path path = std::filesystem::absolute(text, error);
        if (error) {
            return std::nullopt;
        }
        // Run in /srv, "./com1" becomes "/srv/com1". The ".." parts are resolved on the text
        // alone, without following links.
        return PortName{0, path.lexically_normal().string()};
    }
    return std::nullopt;
}

std::string shownPortName(const std::string& given, const PortName& port,
                          const PortEntries& entries) {
#ifdef _WIN32
    (void)port;
    (void)entries;
    return given;
#else
    if (port.number <= 0) {
        return given;
    }
    // A port folder's entry bears the port's own name; a numbered device its own.
    const std::optional<std::filesystem::path> entry =
        entries.of(static_cast<unsigned>(port.number));
    if (!entry || entry->filename() == "COM" + std::to_string(port.number)) {
        return given;
    }
    return given + " (" + entry->string() + ")";
#endif
}

PortName pinnedPort(const PortName& port) {
    if (port.number <= 0) {
        return port;
    }
    // The entries are read at the moment of the call, so call this before the port can be lost.
    // Without a name for the number, the COMn itself is kept.
    const std::optional<std::string> name =
        pinnedPortName(PortEntries::now(), static_cast<unsigned>(port.number));
    return name ? PortName{0, *name} : port;
}

}  // namespace orvell::cli
