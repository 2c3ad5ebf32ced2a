/*
 * Draws a one-line text progress bar and keeps track of whether it is on the screen. A redraw, a
 * clear and a message all begin by wiping that line, so that leftovers of a longer label never
 * remain.
 */
#include "cli/output/progress_bar.h"

#include <algorithm>

namespace orvell::cli {

namespace {

constexpr std::size_t kBarWidth = 30;

}  // namespace

std::string progressText(std::size_t done, std::size_t total, const std::string& label) {
    const std::size_t shownDone = std::min(done, total);
    // Whole-number division rounds down: 7 of 9 fills 210 / 9 = 23 cells and shows 77%. An empty
    // total counts as finished.
    const std::size_t filled = total == 0 ? kBarWidth : shownDone * kBarWidth / total;
    const std::size_t percent = total == 0 ? 100 : shownDone * 100 / total;
    std::string text = "[" + std::string(filled, '#') + std::string(kBarWidth - filled, '-') + "] ";
    const std::string number = std::to_string(percent);
    // The clamp above keeps the percentage to three digits; beyond that this subtraction would
    // wrap around.
    text += std::string(3 - number.size(), ' ') + number + "% " + label;
    return text;
}

ProgressBar::ProgressBar(std::ostream& err, bool shown, std::size_t total)
    : err_(err), shown_(shown), total_(total) {}

ProgressBar::~ProgressBar() {
    clear();
}

void ProgressBar::clear() {
    if (drawn_) {
        err_ << "\r\033[K" << std::flush;
        drawn_ = false;
    }
}

void ProgressBar::show(std::size_t done, const std::string& label) {
    if (shown_) {
        err_ << "\r\033[K" << progressText(done, total_, label) << std::flush;
        drawn_ = true;
    }
}

// The bar stays off until the next show() draws it again.
void ProgressBar::say(const std::string& line) {
    clear();
    err_ << line << "\n" << std::flush;
}

}  // namespace orvell::cli
