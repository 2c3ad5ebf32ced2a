#pragma once

#include <cstdint>
#include <vector>

#include "serial/cn_comm.h"

// Opens port n the way the open button does.
inline bool openAndStart(CnComm& comm, int number) {
    comm.SetPort(number);
    return comm.Open() && comm.Setup() && comm.BeginThread();
}

// Every byte the port holds, taken out.
inline std::vector<std::uint8_t> readAll(CnComm& comm) {
    std::vector<std::uint8_t> bytes(comm.GetQueueCount());
    bytes.resize(comm.Read(bytes.data(), bytes.size()));
    return bytes;
}
