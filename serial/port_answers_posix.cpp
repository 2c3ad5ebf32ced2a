#include "serial/port_answers.h"

#include <string>

#include "serial/port_lock.h"
#include "serial/port_probe.h"

namespace orvell {

bool portAnswers(int number) {
    return portIsFree(R"(\\.\COM)" + std::to_string(number), lockFolder());
}

}  // namespace orvell
