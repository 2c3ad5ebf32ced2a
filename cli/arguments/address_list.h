#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvell::cli {

// A list of slave addresses as the operator writes it: "11-30", "11,13,20-29".
// The addresses come in the order written, each once.
struct AddressList {
    std::vector<std::uint8_t> addresses;
    std::string error;  // set when the text is no such list, naming the fault
};
AddressList parseAddressList(std::string_view text);

// The addresses written back as a list, runs of consecutive ones as ranges:
// {11, 12, 13, 20} is "11-13,20".
std::string addressListText(const std::vector<std::uint8_t>& addresses);

}  // namespace orvell::cli
