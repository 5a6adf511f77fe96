#pragma once
// The user's screen, kept while the report has the display: all of text screen memory and
// the cursor position.

#include "platform/screen_memory.h"

namespace ferrule::sizewalk {

struct SavedScreen {
    ScreenBytes cells{};
    int row = 1;  // cursor, counted from the text window as when it was saved
    int column = 1;
};

// Fills `saved` with the cursor position and the 4000 bytes of the displayed segment (B000h
// in video mode 7, else B800h). Call while the text window is the whole screen.
void save_screen(SavedScreen& saved);

// Puts the screen and the cursor position back. Visibility, window and colours stay as they
// are; the caller makes the whole screen the text window first.
void restore_screen(const SavedScreen& saved);

}  // namespace ferrule::sizewalk
