#pragma once

// A Modbus RTU device that this project did not write, for tests of the tool (the window, the
// command line, a commissioning run) against what it meets in the field: libmodbus's server
// builds every reply (register reads, writes and their echoes, exception replies), from a
// register map laid out as a transmitter's, 0x0000-0x0001 the primary value as a float (high
// half first), 0x0002 the parity code, 0x0003 the slave address, 0x0004 the baud code.
//
// It behaves as much firmware does, unlike the simulated bus: it cuts frames by silence (a gap
// of 5 ms; where a pseudo-terminal or a late thread hands it several at once, whole frames are
// cut off their front by their CRC, as the line's wire time would have held them apart),
// answers only requests to its own address whose CRC is right, knows nothing
// of the AA temperature query (a frame to address 0xAA, to it), and takes a new slave address
// written to 0x0003 only after it has echoed the write from the old one. A map shorter than
// five registers makes it refuse reads beyond it with exception 2, as libmodbus does; a longer
// one holds zeros past them. Its input registers, read by function 4, are given or none.
//
// It is reached either as a serial device (a pseudo-terminal whose slave side is linked at a
// path, e.g. COM1 in a test's port folder) or as a gateway in transparent mode: RTU frames,
// CRC included, over one TCP connection on the loopback interface, one client at a time. Or,
// as a device with Ethernet of its own, as libmodbus's Modbus TCP server: libmodbus cuts the
// MBAP requests and builds the replies; a request to a unit id other than its address is left
// unanswered.
//
// Linux only. It serves on a thread of its own from construction to destruction.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace orvell::test {

struct ForeignDeviceOptions {
    std::uint8_t address = 1;
    float value = 100.0F;
    std::uint16_t registers = 5;                  // the length of the map, from 0x0000
    std::vector<std::uint16_t> inputRegisters{};  // from 0x0000
    // Where to link the pseudo-terminal; empty: serve over TCP on 127.0.0.1 instead.
    std::filesystem::path link;
    // Over TCP: Modbus TCP (MBAP) instead of RTU frames.
    bool modbusTcp = false;
    // Over TCP: the port to listen on, 0 for a free one. Made again on the port it had,
    // it is a gateway restarted.
    std::uint16_t port = 0;
    // Modbus TCP: a request to another unit id is answered with exception 0x0B, as a
    // gateway answers for a device that does not respond, instead of not at all.
    bool othersAnsweredWith0x0B = false;
    // Modbus TCP: its first reply goes out this long after the request, and nothing is
    // read meanwhile, as from a gateway busy with a slow device.
    std::chrono::milliseconds lateFirstReply{0};
};

class ForeignRtuDevice {
  public:
    // Starts serving; throws std::runtime_error when the line cannot be had.
    explicit ForeignRtuDevice(const ForeignDeviceOptions& options);
    ~ForeignRtuDevice();  // stops serving and removes the link
    ForeignRtuDevice(const ForeignRtuDevice&) = delete;
    ForeignRtuDevice& operator=(const ForeignRtuDevice&) = delete;

    // The link's path, "tcp://127.0.0.1:PORT", or "mbtcp://127.0.0.1:PORT".
    std::string device() const;
    // The address it answers at now.
    std::uint8_t address() const;
    // Requests it answered, and requests it heard whole but left alone (another address, a
    // bad CRC, a frame it does not know).
    int answered() const;
    int ignored() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace orvell::test
