// libmodbus, an independent Modbus master, against the simulated bus over a pseudo-terminal.
#include <modbus/modbus.h>

#include <gtest/gtest.h>

#include <bit>
#include <cerrno>

#include "sim/sim_bus.h"
#include "tests/sim/line_test_support.h"

namespace orvell::sim {
namespace {

// Gives each test a running bus with transmitters 5 and 9 and a libmodbus master connected through
// the link, asking 5 at first. The bus must start before the master connects, since the master
// opens the link that the bus serves.
class LibmodbusMaster : public testing::Test {
  protected:
    void SetUp() override {
        Transmitter five;
        five.address = 5;
        five.basePressure = 250.5F;
        Transmitter nine;
        nine.address = 9;
        nine.serverId = Bytes{0x2A, 0xFF, 'P', 'T'};
        SimBusOptions options;
        options.endpoint = {EndpointSpec::Kind::Link, link_};
        options.transmitters = {five, nine};
        bus_ = std::make_unique<SimBus>(options);
        bus_->start();

        master_ = modbus_new_rtu(link_.c_str(), 9600, 'N', 8, 1);
        ASSERT_NE(master_, nullptr);
        ASSERT_EQ(modbus_set_response_timeout(master_, 5, 0), 0);
        ASSERT_EQ(modbus_connect(master_), 0) << modbus_strerror(errno);
        ASSERT_EQ(modbus_set_slave(master_, 5), 0);
    }

    void TearDown() override {
        // gtest runs TearDown even after a failed assertion in SetUp, so there may be no master
        // yet. The master is closed here, before the members and with them the bus are destroyed.
        if (master_ != nullptr) {
            modbus_close(master_);
            modbus_free(master_);
        }
    }

    // Declared before link_, which is built from its path, and so also destroyed last, after the
    // bus that uses the folder.
    const test::TempDir dir_;
    const std::string link_ = (dir_.path() / "COM1").string();
    std::unique_ptr<SimBus> bus_;
    modbus_t* master_ = nullptr;
};

TEST_F(LibmodbusMaster, ReadsTheRegisterMap) {
    std::uint16_t registers[5] = {};
    ASSERT_EQ(modbus_read_registers(master_, 0, 5, registers), 5) << modbus_strerror(errno);
    // The high word comes first: 250.5 would be 0x437A then 0x8000, joined to 0x437A8000.
    const float primary =
        std::bit_cast<float>(static_cast<std::uint32_t>(registers[0] << 16 | registers[1]));
    // The reading may stray from the base pressure, here by up to 1 percent, about 2.5.
    EXPECT_NEAR(primary, 250.5F, 250.5F * 0.01F);
    EXPECT_EQ(registers[2], kParityNone);
    EXPECT_EQ(registers[3], 5);
    EXPECT_EQ(registers[4], kFactoryBaudCode);
}

TEST_F(LibmodbusMaster, WritesTheCommParams) {
    // Registers 2 to 4 hold parity, address and baud code. The address is written as 5 again, so
    // the master can go on asking the same one.
    const std::uint16_t values[3] = {kParityOdd, 5, 6};
    ASSERT_EQ(modbus_write_registers(master_, 2, 3, values), 3) << modbus_strerror(errno);
    const auto written = bus_->transmitter(5);
    ASSERT_TRUE(written);
    EXPECT_EQ(written->parityCode, kParityOdd);
    EXPECT_EQ(written->baudCode, 6);

    // The master keeps its own line settings after the write, and the read is expected to be
    // answered all the same.
    std::uint16_t readBack[3] = {};
    ASSERT_EQ(modbus_read_registers(master_, 2, 3, readBack), 3) << modbus_strerror(errno);
    EXPECT_EQ(readBack[0], kParityOdd);
    EXPECT_EQ(readBack[2], 6);
}

// Report Server ID: answered by a transmitter that knows it, refused as an illegal function by
// those of this make.
TEST_F(LibmodbusMaster, AsksForTheServerId) {
    std::uint8_t id[16] = {};
    ASSERT_EQ(modbus_set_slave(master_, 9), 0);
    // 4 is the size of the serverId given to transmitter 9 in SetUp.
    ASSERT_EQ(modbus_report_slave_id(master_, sizeof id, id), 4) << modbus_strerror(errno);
    EXPECT_EQ(id[0], 0x2A);
    EXPECT_EQ(id[1], 0xFF);
    EXPECT_EQ(id[2], 'P');
    EXPECT_EQ(id[3], 'T');
    ASSERT_EQ(modbus_set_slave(master_, 5), 0);
    // Transmitter 5 was given no serverId, so the same request earns an exception, which libmodbus
    // turns into -1 and errno.
    EXPECT_EQ(modbus_report_slave_id(master_, sizeof id, id), -1);
    EXPECT_EQ(errno, EMBXILFUN);
}

TEST_F(LibmodbusMaster, GetsExceptionsForWhatTheMapRefuses) {
    std::uint16_t registers[2] = {};
    // The map has registers 0 to 4: this read starts just past its end, and the next one starts
    // inside and runs over it.
    EXPECT_EQ(modbus_read_registers(master_, 5, 1, registers), -1);
    EXPECT_EQ(errno, EMBXILADD);
    EXPECT_EQ(modbus_read_registers(master_, 4, 2, registers), -1);
    EXPECT_EQ(errno, EMBXILADD);

    // 100.0 as a float, high word first. The value is sound; it is the pressure registers that
    // take no writes, hence the address error.
    const std::uint16_t pressure[2] = {0x42C8, 0};
    EXPECT_EQ(modbus_write_registers(master_, 0, 2, pressure), -1);
    EXPECT_EQ(errno, EMBXILADD);
    // Here the register can be written but 3 is no parity code, so the refusal names the value and
    // not the address.
    const std::uint16_t badParity = 3;
    EXPECT_EQ(modbus_write_registers(master_, 2, 1, &badParity), -1);
    EXPECT_EQ(errno, EMBXILVAL);
    // Function 0x06 (write single register) is not one the transmitters know.
    EXPECT_EQ(modbus_write_register(master_, 2, 1), -1);
    EXPECT_EQ(errno, EMBXILFUN);

    EXPECT_EQ(bus_->transmitter(5)->parityCode, kParityNone) << "nothing refused was stored";
}

TEST_F(LibmodbusMaster, AddressChangeIsAnsweredFromTheNewAddress) {
    const std::uint16_t newAddress = 20;
    // libmodbus insists that the reply come from the address it asked, so the reply from the
    // new address is, to it, one from the wrong slave.
    EXPECT_EQ(modbus_write_registers(master_, 3, 1, &newAddress), -1);
    EXPECT_EQ(errno, EMBBADSLAVE);
    // The two frames are the request and its reply. Polling spares the test from relying on the
    // reply being recorded by the time libmodbus returns.
    ASSERT_TRUE(test::eventually([&] { return bus_->frames().size() == 2; }));
    EXPECT_EQ(bus_->frames()[1].bytes.front(), 20);
    EXPECT_TRUE(bus_->transmitter(20));

    // The write took effect in spite of the -1, so the master has to ask at 20 from here on.
    ASSERT_EQ(modbus_set_slave(master_, 20), 0);
    std::uint16_t address = 0;
    ASSERT_EQ(modbus_read_registers(master_, 3, 1, &address), 1) << modbus_strerror(errno);
    EXPECT_EQ(address, 20);
}

}  // namespace
}  // namespace orvell::sim
