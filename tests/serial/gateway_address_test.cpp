/*
 * Checks how the text of a gateway entry becomes an address, and how that address becomes text
 * again. A table of entries goes through parseGatewayAddress, each row expecting either an exact
 * address or a refusal whose reason holds a given word. Further tests send addresses back through
 * gatewayText, then repeat the reading from entries in a temporary port folder, where
 * readGatewayEntry takes the text from a file and namesGateway decides by the kind of file alone.
 * Each test that touches files makes its own folder, so no entries carry over between them.
 */
#include "serial/gateway_address.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "test_port_folder.h"

namespace orvell {
namespace {

using testing::HasSubstr;

// An empty address means the text must be refused. Only then is problem looked at, so a refusal
// row has to fill it in: the default "" is a substring of every string and would match whatever
// reason came back.
struct EntryCase {
    const char* name;
    std::string text;
    std::optional<GatewayAddress> address;
    // A word the reason for refusing it holds.
    const char* problem = "";
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// EntryCase. Without it a failing row would be shown as raw bytes.
void PrintTo(const EntryCase& c, std::ostream* os) {
    *os << c.name;
}

class GatewayEntryText : public testing::TestWithParam<EntryCase> {};

TEST_P(GatewayEntryText, GivesTheAddressOrSaysWhy) {
    const EntryCase& c = GetParam();
    const GatewayEntry entry = parseGatewayAddress(c.text);
    EXPECT_EQ(entry.address, c.address);
    if (c.address) {
        // An accepted entry must leave no reason behind, so address and problem are never both
        // set.
        EXPECT_EQ(entry.problem, "");
    } else {
        EXPECT_THAT(entry.problem, HasSubstr(c.problem));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, GatewayEntryText,
    testing::Values(
        EntryCase{"Name", "tcp://gateway-3.plant.example:4001",
                  GatewayAddress{"gateway-3.plant.example", 4001}},
        EntryCase{"Ipv4", "tcp://127.0.0.1:502", GatewayAddress{"127.0.0.1", 502}},
        EntryCase{"Ipv6InBrackets", "tcp://[::1]:65535", GatewayAddress{"::1", 65535}},
        EntryCase{"BlanksAndCarriageReturnAround", "  tcp://localhost:1\r",
                  GatewayAddress{"localhost", 1}},
        EntryCase{"ModbusTcpName", "mbtcp://gw.plant.example:1502",
                  GatewayAddress{"gw.plant.example", 1502, GatewayMode::ModbusTcp}},
        EntryCase{"ModbusTcpDefaultPort", "mbtcp://10.0.0.7",
                  GatewayAddress{"10.0.0.7", 502, GatewayMode::ModbusTcp}},
        EntryCase{"ModbusTcpIpv6DefaultPort", "mbtcp://[fe80::1]",
                  GatewayAddress{"fe80::1", 502, GatewayMode::ModbusTcp}},
        EntryCase{"ModbusTcpIpv6WithPort", "mbtcp://[::1]:5020",
                  GatewayAddress{"::1", 5020, GatewayMode::ModbusTcp}},
        EntryCase{"ModbusTcpIpv6WithoutBrackets", "mbtcp://::1", std::nullopt, "brackets"},
        EntryCase{"ModbusTcpIpv6Unclosed", "mbtcp://[::1", std::nullopt, "host"},
        EntryCase{"ModbusTcpIpv6TailAfterBrackets", "mbtcp://[::1]x", std::nullopt, "host"},
        EntryCase{"ModbusTcpEmptyPort", "mbtcp://host:", std::nullopt, "1 to 65535"},
        EntryCase{"ModbusTcpEmptyHost", "mbtcp://", std::nullopt, "host"},
        EntryCase{"TransparentIpv6NoPort", "tcp://[::1]", std::nullopt, "no port"},
        EntryCase{"Empty", "", std::nullopt, "empty"},
        EntryCase{"OnlyBlanks", " \t\r", std::nullopt, "empty"},
        EntryCase{"Garbage",
                  "\x7f"
                  "ELF\x01\x02",
                  std::nullopt, "tcp://HOST:PORT"},
        EntryCase{"OtherScheme", "udp://127.0.0.1:502", std::nullopt, "tcp://HOST:PORT"},
        EntryCase{"DevicePathInstead", "/dev/ttyUSB0", std::nullopt, "tcp://HOST:PORT"},
        EntryCase{"NoPort", "tcp://127.0.0.1", std::nullopt, "no port"},
        EntryCase{"EmptyPort", "tcp://127.0.0.1:", std::nullopt, "1 to 65535"},
        EntryCase{"PortZero", "tcp://127.0.0.1:0", std::nullopt, "1 to 65535"},
        EntryCase{"PortAboveRange", "tcp://127.0.0.1:65536", std::nullopt, "1 to 65535"},
        EntryCase{"PortFarAboveRange", "tcp://127.0.0.1:99999999999", std::nullopt, "1 to 65535"},
        EntryCase{"NegativePort", "tcp://127.0.0.1:-1", std::nullopt, "1 to 65535"},
        EntryCase{"PortWithTail", "tcp://127.0.0.1:502x", std::nullopt, "1 to 65535"},
        EntryCase{"EmptyHost", "tcp://:502", std::nullopt, "host"},
        EntryCase{"BlankInHost", "tcp://my gateway:502", std::nullopt, "host"},
        EntryCase{"Ipv6WithoutBrackets", "tcp://::1:502", std::nullopt, "brackets"},
        EntryCase{"BracketsAroundNoIpv6", "tcp://[gateway]:502", std::nullopt, "IPv6"},
        EntryCase{"PathAfterPort", "tcp://127.0.0.1:502/bus", std::nullopt, "1 to 65535"}),
    [](const testing::TestParamInfo<EntryCase>& param) { return std::string(param.param.name); });

// The text form reads back as the same address, the mode's scheme and the port always named.
TEST(GatewayText, ReadsBackAsTheSameAddress) {
    for (const char* text : {"tcp://127.0.0.1:4001", "mbtcp://[::1]:502", "mbtcp://gw:1502"}) {
        const GatewayEntry entry = parseGatewayAddress(text);
        // Stops the test here on a refusal, since the next line dereferences the optional.
        ASSERT_TRUE(entry.address) << text;
        EXPECT_EQ(gatewayText(*entry.address), text);
    }
    EXPECT_EQ(gatewayText(*parseGatewayAddress("mbtcp://gw").address), "mbtcp://gw:502");
}

// The entry file: only its first line counts, and what it reads is bounded.
TEST(GatewayEntryFile, ReadsTheFirstLineOnly) {
    TestPortFolder folder;
    const auto entry = folder.ports() / "COM4";

    folder.write(4, "tcp://127.0.0.1:4001\nanything else\n");
    EXPECT_EQ(readGatewayEntry(entry).address, (GatewayAddress{"127.0.0.1", 4001}));

    // A blank first line is not skipped in search of the address below it.
    folder.write(4, "\ntcp://127.0.0.1:4001\n");
    EXPECT_THAT(readGatewayEntry(entry).problem, HasSubstr("empty"));

    // Blanks around an address are otherwise trimmed, so this text of 100,020 characters must be
    // refused for its length, not its content.
    folder.write(4, "tcp://127.0.0.1:4001" + std::string(100'000, ' '));
    EXPECT_THAT(readGatewayEntry(entry).problem, HasSubstr("longer"));

    // The count is needed because a string built from the bare literal would end at the NUL: 20
    // characters of address, the NUL and the newline make 22.
    folder.write(4, std::string("tcp://127.0.0.1:4001\0\n", 22));
    EXPECT_FALSE(readGatewayEntry(entry).address);
}

// A plain file names a gateway; a link to a device, or to nothing, does not.
TEST(GatewayEntryFile, OnlyPlainFilesNameGateways) {
    TestPortFolder folder;
    folder.write(1, "tcp://127.0.0.1:4001\n");
    folder.link(2, "/dev/null");
    folder.linkToNothing(3);
    // A link is judged by what it leads to: this one reaches the plain file COM1 and counts, while
    // COM2 reaches a device and does not.
    folder.link(5, folder.ports() / "COM1");
    EXPECT_TRUE(namesGateway(folder.ports() / "COM1"));
    EXPECT_FALSE(namesGateway(folder.ports() / "COM2"));
    EXPECT_FALSE(namesGateway(folder.ports() / "COM3"));
    EXPECT_TRUE(namesGateway(folder.ports() / "COM5"));
}

}  // namespace
}  // namespace orvell
