#include "serial/gateway_probe.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>

#include "loopback_gateways.h"
#include "pseudo_terminal.h"
#include "serial/cn_comm.h"
#include "test_port_folder.h"

namespace orvell {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto kBudget = 300ms;

int occurrences(const std::string& text, const std::string& part) {
    int count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// Six gateways that hang would take six budgets one after another; side by
// side they take one, and the live gateway behind them is still reached. A
// gateway that has not answered within the budget may be one that is slow to
// accept (a VPN, a cellular router): it is offered, and opening it tells. The
// refused one is not. The bound is loose enough for a loaded machine and still
// well below six budgets.
TEST(GatewayProbe, OffersTheLiveAndTheUnfinishedGatewaysSideBySide) {
    TestPortFolder folder;
    PseudoTerminal adapter;
    folder.link(1, adapter.slavePath());
    const RefusingGateway refusing;
    folder.write(2, refusing.entry() + "\n");
    std::vector<std::unique_ptr<HangingGateway>> hanging;
    for (int number = 3; number <= 8; ++number) {
        hanging.push_back(std::make_unique<HangingGateway>());
        folder.write(number, hanging.back()->entry() + "\n");
    }
    const LiveGateway live;
    folder.write(9, live.entry() + "\n");

    const auto start = Clock::now();
    const std::map<int, bool> offered = probeGateways(PortEntries::now(), 20, kBudget);
    const auto took = Clock::now() - start;

    EXPECT_EQ(offered, (std::map<int, bool>{{2, false},
                                            {3, true},
                                            {4, true},
                                            {5, true},
                                            {6, true},
                                            {7, true},
                                            {8, true},
                                            {9, true}}));
    EXPECT_LT(took, 4 * kBudget);
}

// A name service that hangs holds the probe no longer than its budget, and the
// entry, well formed, is offered; an unknown host is not, and is said so once.
TEST(GatewayProbe, NameServiceNeitherHangsTheProbeNorGoesUnreported) {
    TestPortFolder folder;
    const LiveGateway live;
    folder.write(1, "tcp://no-such-gateway.invalid:4001\n");
    folder.write(2, "tcp://slow-name-service:4001\n");
    folder.write(3, live.entry() + "\n");
    // Stands in for the system's name service, so that no query leaves the machine.
    const GatewayResolver resolve = [](const GatewayAddress& gateway) {
        if (gateway.host == "no-such-gateway.invalid") {
            return ResolvedGateway{{}, "host 'no-such-gateway.invalid': Name or service not known"};
        }
        if (gateway.host == "slow-name-service") {
            std::this_thread::sleep_for(10s);
        }
        return resolveGateway(gateway);
    };

    testing::internal::CaptureStderr();
    const auto start = Clock::now();
    const std::map<int, bool> first = probeGateways(PortEntries::now(), 20, kBudget, resolve);
    const auto took = Clock::now() - start;
    const std::map<int, bool> second = probeGateways(PortEntries::now(), 20, kBudget, resolve);
    const std::string said = testing::internal::GetCapturedStderr();

    const std::map<int, bool> expected{{1, false}, {2, true}, {3, true}};
    EXPECT_EQ(first, expected);
    EXPECT_EQ(second, expected);
    EXPECT_LT(took, 5s);
    EXPECT_EQ(occurrences(said, "Name or service not known"), 1) << said;
    EXPECT_EQ(occurrences(said, "slow-name-service"), 0) << said;
}

// Entries that cannot name a gateway are not listed, and each says why once,
// however often the list drops down. Gateways that are simply down or slow say
// nothing.
TEST(GatewayProbe, BadEntriesSayWhyOnceAndDeadGatewaysSayNothing) {
    TestPortFolder folder;
    const RefusingGateway refusing;
    const HangingGateway hanging;
    folder.write(1, "");
    folder.write(2, "garbage\n");
    folder.write(3, "tcp://127.0.0.1:70000\n");
    folder.write(4, refusing.entry() + "\n");
    folder.write(5, hanging.entry() + "\n");

    testing::internal::CaptureStderr();
    for (int dropDown = 0; dropDown < 3; ++dropDown) {
        EXPECT_EQ(probeGateways(PortEntries::now(), 20, kBudget),
                  (std::map<int, bool>{{1, false}, {2, false}, {3, false}, {4, false}, {5, true}}));
    }
    const std::string said = testing::internal::GetCapturedStderr();

    for (const char* entry : {"COM1:", "COM2:", "COM3:"}) {
        EXPECT_EQ(occurrences(said, entry), 1) << entry << " in:\n" << said;
    }
    EXPECT_THAT(said, testing::HasSubstr("empty"));
    EXPECT_THAT(said, testing::HasSubstr("'garbage'"));
    EXPECT_THAT(said, testing::HasSubstr("1 to 65535"));
    EXPECT_EQ(occurrences(said, "COM4"), 0) << said;
    EXPECT_EQ(occurrences(said, "COM5"), 0) << said;
}

// A serial server that serves one client drops it, or refuses the newcomer,
// when a second connection comes: the gateway this program holds is offered
// without one.
TEST(GatewayProbe, OffersTheGatewayThisProgramHoldsWithoutConnectingAgain) {
    TestPortFolder folder;
    const LiveGateway live;
    folder.write(2, live.entry() + "\n");
    CnComm held;
    held.SetPort(2);
    ASSERT_TRUE(held.Open()) << "error " << held.LastError();
    ASSERT_TRUE(live.accept().valid());

    EXPECT_EQ(probeGateways(PortEntries::now(), 20, kBudget), (std::map<int, bool>{{2, true}}));
    EXPECT_FALSE(live.accept(kBudget).valid());

    held.Close();
    EXPECT_EQ(probeGateways(PortEntries::now(), 20, kBudget), (std::map<int, bool>{{2, true}}));
    EXPECT_TRUE(live.accept(kBudget).valid());
}

}  // namespace
}  // namespace orvell
