#pragma once
// The help viewer's start-up, key loop and exit sequence.

#include "helpview/help_state.h"

namespace ferrule::helpview {

// Draws the fixed screen and the F1 page, shows the page of each function key pressed until
// Esc, then the Applets page; after one more key it clears the screen through the command
// interpreter and returns. Needs an installed console whose text window is the whole screen.
void run_help_viewer(HelpState& state);

}  // namespace ferrule::helpview
