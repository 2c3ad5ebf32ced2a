/*
 * Gathers a connection's bytes until they complete frames and hands these out as RTU requests;
 * replies are wrapped the opposite way. An unfinished tail waits for the next feed, and a lost
 * stream stays lost.
 */
#include "sim/mbap_stream.h"

#include "modbus/mbap.h"

namespace orvell::sim {

MbapCutter::Cut MbapCutter::feed(std::span<const std::uint8_t> bytes) {
    Cut cut;
    // wrongProtocol stays false here, so a caller that adds it up counts a connection once.
    if (lost_) {
        cut.lost = true;
        return cut;
    }
    pending_.insert(pending_.end(), bytes.begin(), bytes.end());
    std::size_t at = 0;
    for (;;) {
        const auto rest = std::span<const std::uint8_t>(pending_).subspan(at);
        const MbapCut front = cutMbap(rest);
        if (front.kind == MbapCut::Kind::Incomplete) {
            break;
        }
        if (front.kind != MbapCut::Kind::Whole) {
            lost_ = true;
            cut.lost = true;
            cut.wrongProtocol = front.kind == MbapCut::Kind::WrongProtocol;
            pending_.clear();
            // Requests cut ahead of the bad frame are still returned.
            return cut;
        }
        cut.requests.push_back({front.transaction, rtuFromMbap(rest.first(front.size))});
        at += front.size;
    }
    // Erased after the loop, since `at` counts from the start of pending_.
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(at));
    return cut;
}

// The framing is the same both ways: a reply is carried as a request is.
Bytes mbapReply(std::uint16_t transaction, std::span<const std::uint8_t> rtu) {
    return mbapRequest(transaction, rtu).value_or(Bytes{});
}

}  // namespace orvell::sim
