#pragma once
// Standard error held back while the full screen is up, where its text would be painted
// over, and shown once the terminal is the user's again.

#include "platform/unique_fd.h"

namespace ferrule::terminal {

class StderrHold {
  public:
    // Holds nothing yet. Without memory to hold it in, standard error is left as it is.
    StderrHold();
    ~StderrHold() { show(); }
    StderrHold(const StderrHold&) = delete;
    StderrHold& operator=(const StderrHold&) = delete;

    // From now on what goes to standard error is kept.
    void hold();
    // Puts standard error back and writes there what was kept.
    void show();

  private:
    UniqueFd memory_;
    UniqueFd original_;
};

}  // namespace ferrule::terminal
