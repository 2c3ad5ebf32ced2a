#pragma once

#include <cerrno>
#include <vector>

#include "serial/cn_comm.h"

// The serial port class with its settings call watched: records every line
// record that SetState applies, and refuses it with `refuseWith` (an errno)
// when that is set.
class SeamComm : public CnComm {
  public:
    int refuseWith = 0;
    std::vector<termios> applied;

  protected:
    bool applyLine(int fd, const termios& line) override {
        applied.push_back(line);
        if (refuseWith != 0) {
            errno = refuseWith;
            return false;
        }
        return CnComm::applyLine(fd, line);
    }
};
