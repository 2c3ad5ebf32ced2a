#include "serial/receive_handoff.h"

#include <array>

#include "serial/cn_comm.h"

namespace orvell {

namespace {
constexpr std::size_t kBatchSize = 99;
}

std::size_t handOffReceived(int notifiedPort, CnComm& comm, ReceiveBuffer& buffer,
                            const FilterInputs& filter) {
    if (notifiedPort != comm.GetPort()) {
        return 0;
    }
    std::size_t moved = 0;
    std::array<std::uint8_t, kBatchSize> batch{};
    // Each batch is of one arrival and carries the time the port's watcher
    // took it from the line, so a frame is judged by the silence on the line,
    // not by how late this thread got to it. ReadArrival() takes and releases
    // the port's lock before appendAndTest() takes the receive-buffer lock:
    // the two are never held together.
    do {
        const CnComm::Arrival arrival = comm.ReadArrival(batch.data(), batch.size());
        buffer.appendAndTest(batch.data(), arrival.count, filter, arrival.at);
        moved += arrival.count;
    } while (comm.GetQueueCount() > 0);
    return moved;
}

}  // namespace orvell
