#pragma once
// The help pages: one per function key of the shell, and the Applets page shown before the
// viewer ends. Each clears the page area and writes its yellow title on the area's first row
// and its white body from the third. Each expects the text window on the page area and a
// blue background, and leaves the colours at white on blue.

#include "helpview/help_state.h"

namespace ferrule::helpview {

void show_general_page(const HelpState& state);  // F1
void show_run_page(const HelpState& state);      // F2
void show_dos_page(const HelpState& state);      // F3
void show_view_page(const HelpState& state);     // F4
void show_find_page(const HelpState& state);     // F5
void show_profile_page(const HelpState& state);  // F6
void show_dupes_page(const HelpState& state);    // F7
void show_move_page(const HelpState& state);     // F8
void show_del_page(const HelpState& state);      // F9

// Ends with the exit prompt on the screen.
void show_applets_page(const HelpState& state);

}  // namespace ferrule::helpview
