#include "serial/receive_handoff.h"

#include <array>

#include "serial/cn_comm.h"

namespace orvell {

namespace {
constexpr std::size_t kBatchSize = 99;
}

void handOffReceived(int notifiedPort, CnComm& comm, ReceiveBuffer& buffer,
                     const FilterInputs& filter) {
    if (notifiedPort != comm.GetPort()) {
        return;
    }
    // The bytes are timed as they are handed over; the frame gap allows for
    // the delay between their arrival and this call.
    const auto now = ReceiveBuffer::Clock::now();
    std::array<std::uint8_t, kBatchSize> batch{};
    // Read() takes and releases the port's lock before appendAndTest() takes
    // the receive-buffer lock: the two are never held together.
    do {
        const std::size_t count = comm.Read(batch.data(), batch.size());
        buffer.appendAndTest(batch.data(), count, filter, now);
    } while (comm.GetQueueCount() > 0);
}

}  // namespace orvell
