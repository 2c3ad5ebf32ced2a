#pragma once

#include <cstddef>

#include "serial/receive_buffer.h"

class CnComm;

namespace orvell {

// The main window's handling of the receive notification: when `notifiedPort`
// is the port of `comm`, moves what `comm` has received into `buffer` in
// batches of at most 99 bytes, each of one arrival and timed when it arrived,
// testing the frame at the read position after each batch. The port's own lock and the
// receive-buffer lock are never held together.
// Returns the number of bytes moved.
std::size_t handOffReceived(int notifiedPort, CnComm& comm, ReceiveBuffer& buffer,
                            const FilterInputs& filter);

}  // namespace orvell
