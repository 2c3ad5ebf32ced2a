#include <algorithm>

#include "cli/commands/commands.h"
#include "cli/exchange/bus_link.h"
#include "cli/exchange/register_access.h"
#include "cli/exit_status.h"
#include "cli/output/output.h"
#include "cli/steps/command_bus.h"
#include "modbus/exception_name.h"

namespace orvell::cli {

namespace {

// A device that knows function 0x10 alone (the pressure transmitters) refuses
// a write by 0x06 as an illegal function. One whose echo comes from an address
// that was among the values written took it as its own new address.
std::string hintFor(const ReplyVerdict& verdict, std::uint8_t function,
                    const std::vector<std::uint16_t>& values) {
    if (verdict.cause == ReplyVerdict::Cause::Refused && verdict.code == kIllegalFunction &&
        function == kWriteSingleRegister) {
        return "; a device that takes writes by function 16 alone (the pressure transmitters) "
               "is written one register with --multiple";
    }
    if (verdict.cause == ReplyVerdict::Cause::WrongSender &&
        std::find(values.begin(), values.end(), verdict.sender) != values.end()) {
        return ": the device has most likely taken the value written as its address and "
               "answers at " +
               std::to_string(verdict.sender) +
               " now (set-address changes an address with its checks)";
    }
    return {};
}

}  // namespace

// Writes the registers, by function 0x06 or 0x10, and reads them back: the
// echo says the device took the request, the registers read back that it
// holds what was written.
int runWriteRegs(const Arguments& a, Console& console) {
    const Frame request = *registerRequest(a).frame;
    const std::uint8_t address = a.addresses.front();
    const auto first = static_cast<std::uint16_t>(a.firstRegister);
    const std::string what = "address " + std::to_string(address) + ", " +
                             registerRangeText(RegisterTable::Holding, first, a.values.size());
    const auto bus = CommandBus::open(a, console);
    if (!bus) {
        return kBadUsage;
    }
    const std::chrono::microseconds wait = replyWait(a);
    // Once the write went out, its echo and read-back are waited for whatever stop comes.
    const BusLink::WriteUnderWay underWay(bus->link());
    const Answer<RegisterRange> echo = writeRegisters(bus->link(), request, wait);
    if (!echo.value) {
        return failWith(console, a.json,
                        what + " at " + lineText(a.line) + ", written by function " +
                            std::to_string(request[1]) + ": " + causeText(echo.verdict, wait) +
                            hintFor(echo.verdict, request[1], a.values),
                        exitStatusOf(echo.verdict));
    }
    const Frame readBack = *checkedReadRequest(address, RegisterTable::Holding, first,
                                               static_cast<long long>(a.values.size()))
                                .frame;
    const Answer<std::vector<std::uint16_t>> read = readRegisters(bus->link(), readBack, wait);
    const std::string unconfirmed = what + ": the write was echoed, but reading back ";
    if (!read.value) {
        return failWith(console, a.json, unconfirmed + "got " + causeText(read.verdict, wait),
                        exitStatusOf(read.verdict));
    }
    if (*read.value != a.values) {
        const RegisterTexts held = registersAsText(*read.value, a.format);
        std::string values;
        for (const std::string& value : held.texts) {
            values += " " + value;
        }
        return failWith(console, a.json, unconfirmed + "shows" + values + ", not what was written",
                        kNoAnswer);
    }
    printRegisters(console.out,
                   {.address = address,
                    .first = first,
                    .format = a.format,
                    .registers = a.values,
                    .writeFunction = request[1]},
                   a.json);
    return kDone;
}

}  // namespace orvell::cli
