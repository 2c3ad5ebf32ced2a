/*
 * Queues RTU requests, frames each one as MBAP only at the moment it goes out, and matches replies
 * to the newest one sent by transaction id.
 */
#include "modbus/mbap_exchange.h"

#include "modbus/mbap.h"

namespace orvell {

bool MbapExchange::write(std::span<const std::uint8_t> rtu) {
    // Framed now only to learn whether it can travel; the id is given when it is sent.
    if (!mbapRequest(0, rtu)) {
        return false;
    }
    queued_.emplace_back(rtu.begin(), rtu.end());
    return true;
}

std::optional<Frame> MbapExchange::due(Clock::time_point now) {
    if (queued_.empty() || (awaited_ && now < holdEnds_)) {
        return std::nullopt;
    }
    // The id is an unsigned 16-bit count, so 65535 is followed by 0.
    const std::uint16_t transaction = nextTransaction_++;
    std::optional<Frame> frame = mbapRequest(transaction, queued_.front());
    queued_.pop_front();
    awaited_ = transaction;
    holdEnds_ = now + hold_;
    return frame;
}

std::optional<MbapExchange::Clock::time_point> MbapExchange::wakeAt(Clock::time_point now) const {
    if (!awaited_ || now >= holdEnds_) {
        return std::nullopt;
    }
    return holdEnds_;
}

std::optional<Frame> MbapExchange::reply(std::span<const std::uint8_t> mbap) {
    const MbapCut cut = cutMbap(mbap);
    // An empty awaited_ equals no id, so once a reply has been taken, a second copy of it lands
    // here too.
    if (cut.kind != MbapCut::Kind::Whole || cut.size != mbap.size() ||
        awaited_ != cut.transaction) {
        ++lateReplies_;
        return std::nullopt;
    }
    awaited_.reset();
    return rtuFromMbap(mbap);
}

}  // namespace orvell
