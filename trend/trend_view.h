#pragma once

#include <cstdint>

namespace orvell {

// The span of time a trend plot shows, and whether it follows the newest
// reading. Following, it keeps its width and ends at the newest reading; a
// zoom or a pan stops that, and follow() takes it up again.
class TrendView {
  public:
    static constexpr std::int64_t kInitialWidthMs = 10 * 60 * 1000;
    static constexpr std::int64_t kNarrowestMs = 10 * 1000;
    static constexpr std::int64_t kWidestMs = 24 * 3600 * 1000;

    std::int64_t fromMs() const { return toMs_ - widthMs_; }
    std::int64_t toMs() const { return toMs_; }
    std::int64_t widthMs() const { return widthMs_; }
    bool following() const { return following_; }

    // The newest reading is at `newestMs`; a following view ends there.
    void newest(std::int64_t newestMs);
    // Narrows (factor below 1) or widens the span about `anchorMs`, which stays
    // where it is on screen; the width stays within kNarrowestMs and kWidestMs.
    void zoom(double factor, std::int64_t anchorMs);
    // Moves the span later by `deltaMs` (earlier when negative).
    void pan(std::int64_t deltaMs);
    // Follows the newest reading again, at the current width.
    void follow();

  private:
    std::int64_t widthMs_ = kInitialWidthMs;
    std::int64_t toMs_ = 0;
    std::int64_t newestMs_ = 0;
    bool following_ = true;
};

}  // namespace orvell
