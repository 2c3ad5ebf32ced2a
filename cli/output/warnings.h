#pragma once

#include <ostream>
#include <set>
#include <string>

#include "cli/output/progress_bar.h"

namespace orvell::cli {

// Says each warning once, on standard error, as "warning: ..." on a line of
// its own (above the progress bar, when there is one).
class Warnings {
  public:
    explicit Warnings(std::ostream& err, ProgressBar* bar = nullptr) : err_(err), bar_(bar) {}

    void say(const std::string& text) {
        if (!said_.insert(text).second) {
            return;
        }
        if (bar_ != nullptr) {
            bar_->say("warning: " + text);
        } else {
            err_ << "warning: " << text << "\n" << std::flush;
        }
    }

  private:
    std::ostream& err_;
    ProgressBar* bar_;
    std::set<std::string> said_;
};

}  // namespace orvell::cli
