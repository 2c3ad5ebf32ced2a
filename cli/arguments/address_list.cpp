/*
 * Turns operator text such as "11,13,20-29" into slave addresses and back again. Parsing goes item
 * by item between commas and gives up at the first fault, returning an empty list with a message.
 * Formatting folds addresses that rise by one into ranges. Neither direction sorts, so the order
 * written is kept.
 */
#include "cli/arguments/address_list.h"

#include <algorithm>
#include <optional>

#include "cli/arguments/number_text.h"
#include "modbus/registers.h"

namespace orvell::cli {

namespace {

std::optional<std::uint8_t> address(std::string_view text) {
    const std::optional<long long> number =
        parseNumber(text, kLowestSlaveAddress, kHighestSlaveAddress);
    if (!number) {
        return std::nullopt;
    }
    return static_cast<std::uint8_t>(*number);
}

}  // namespace

AddressList parseAddressList(std::string_view text) {
    AddressList list;
    const auto refuse = [&](const std::string& fault) {
        return AddressList{{}, "address list " + std::string(text) + ": " + fault};
    };
    std::size_t start = 0;
    for (;;) {
        // With no comma left, comma is npos and comma - start still covers the rest of the text,
        // so substr takes all of it.
        const std::size_t comma = text.find(',', start);
        const std::string_view item = text.substr(start, comma - start);
        const std::size_t dash = item.find('-');
        const std::optional<std::uint8_t> first = address(item.substr(0, dash));
        // A single address is treated as a range from itself to itself, so "13" and "13-13" share
        // the path below.
        const std::optional<std::uint8_t> last =
            dash == std::string_view::npos ? first : address(item.substr(dash + 1));
        if (!first || !last) {
            return refuse("'" + std::string(item) +
                          "' is neither an address from 1 to 247 nor a range A-B of them");
        }
        if (*first > *last) {
            return refuse("the range " + std::string(item) + " runs backwards");
        }
        for (int each = *first; each <= *last; ++each) {
            const auto given = static_cast<std::uint8_t>(each);
            // Ranges count too: "11-13,12" is refused when 12 comes round again.
            if (std::find(list.addresses.begin(), list.addresses.end(), given) !=
                list.addresses.end()) {
                return refuse("address " + std::to_string(each) + " is in it twice");
            }
            list.addresses.push_back(given);
        }
        if (comma == std::string_view::npos) {
            return list;
        }
        start = comma + 1;
    }
}

std::string addressListText(const std::vector<std::uint8_t>& addresses) {
    std::string text;
    for (std::size_t i = 0; i < addresses.size();) {
        std::size_t end = i + 1;
        // The sum is an int, so 255 + 1 does not wrap to 0. For {11, 12, 13, 20} the first run
        // ends at index 3 and gives "11-13".
        while (end < addresses.size() && addresses[end] == addresses[end - 1] + 1) {
            ++end;
        }
        text += (text.empty() ? "" : ",") + std::to_string(addresses[i]);
        if (end - i > 1) {
            text += "-" + std::to_string(addresses[end - 1]);
        }
        i = end;
    }
    return text;
}

}  // namespace orvell::cli
