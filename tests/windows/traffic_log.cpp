/*
 * Parses the log afresh from disk on every call, so a caller takes lines() as a mark, acts, then
 * polls framesSince() until the frames appear.
 */
#include "traffic_log.h"

#include <fstream>
#include <sstream>

namespace orvell::test {

std::vector<std::string> TrafficLog::read() const {
    std::ifstream file(path_);
    std::vector<std::string> whole;
    std::string line;
    // A line still being written has no end yet and is left for a later read.
    while (std::getline(file, line) && !file.eof()) {
        whole.push_back(line);
    }
    return whole;
}

// Counts finished lines only, so a line half written now falls after the mark.
std::size_t TrafficLog::lines() const {
    return read().size();
}

std::vector<std::vector<std::uint8_t>> TrafficLog::framesSince(std::size_t mark,
                                                               const std::string& direction) const {
    const std::vector<std::string> whole = read();
    std::vector<std::vector<std::uint8_t>> frames;
    // A mark of 12 starts at index 12, the thirteenth line; a mark past the end gives no frames.
    for (std::size_t i = mark; i < whole.size(); ++i) {
        std::istringstream fields(whole[i]);
        std::string time;
        std::string kind;
        fields >> time >> kind;
        if (kind != direction) {
            continue;
        }
        std::vector<std::uint8_t> frame;
        // Read as a number: extracting into a uint8_t would take a single character.
        unsigned byte = 0;
        while (fields >> std::hex >> byte) {
            frame.push_back(static_cast<std::uint8_t>(byte));
        }
        frames.push_back(std::move(frame));
    }
    return frames;
}

}  // namespace orvell::test
