#pragma once

#include <cstddef>
#include <ostream>
#include <string>

namespace orvell::cli {

// A progress bar redrawn in place on a terminal; a bar that is not shown
// writes nothing.
class ProgressBar {
  public:
    ProgressBar(std::ostream& err, bool shown, std::size_t total);
    ~ProgressBar();  // clears the bar's line, if still shown
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    void show(std::size_t done, const std::string& label);
    // Takes the bar off the screen, before the results are printed.
    void clear();
    // A line of its own above the bar (written whether the bar is shown or not).
    void say(const std::string& line);

  private:
    std::ostream& err_;
    bool shown_;
    std::size_t total_;
    bool drawn_ = false;  // the bar is on the screen
};

// The bar's text: "[#####-----]  50% label".
std::string progressText(std::size_t done, std::size_t total, const std::string& label);

}  // namespace orvell::cli
