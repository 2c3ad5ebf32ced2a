#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/platform/console.h"
#include "cli/output/results.h"

namespace orvell::cli {

// Every command's output, as text for a person or as one JSON object per line.
void printPorts(std::ostream& out, const std::vector<ListedPort>& ports, bool json);
// A scan's instruments are printed one by one as they are found, then its summary.
void printFound(std::ostream& out, const FoundInstrument& found, bool json);
void printScan(std::ostream& out, const ScanResult& result, bool json);
// What a scan has done so far, for a progress line: "9600 8N1, address 120 of 1-247, 2 found".
std::string scanProgressText(const ScanResult& result, std::size_t line, int address);
void printRead(std::ostream& out, const ReadResult& result, bool json);
// Who the device at `address` says it is (info).
void printIdentity(std::ostream& out, std::uint8_t address, const DeviceIdentity& identity,
                   bool json);
// "vendor "Orvell", product code "PT-300", revision "V2.11"", "server ID 4F 52 FF",
// or why neither was had.
std::string identityText(const DeviceIdentity& identity);
void printChange(std::ostream& out, const ChangeResult& result, bool json);
// Registers read (regs) or written and read back (write-regs), in their format.
void printRegisters(std::ostream& out, const RegistersResult& result, bool json);
// "holding register 8", "input registers 0-124".
std::string registerRangeText(RegisterTable table, std::uint16_t first, std::size_t count);
// One round of a watch.
void printReading(std::ostream& out, const std::string& timeStamp,
                  const std::vector<std::uint8_t>& addresses,
                  const std::vector<std::optional<float>>& values, bool json);
// A failure as one line: "orvell-cli: ..." or {"error": ...}.
void printError(std::ostream& out, const std::string& text, bool json);
// Tells of a failure on standard error, and with `json` on standard output as
// well; returns `status`.
int failWith(Console& console, bool json, const std::string& text, int status);
// The warning about a garbled reply, as a scan finds it (standard error).
std::string garbledWarning(const ScanWarning& warning);

}  // namespace orvell::cli
