#pragma once
// The user's screen, kept while the report has the display: all of text screen memory and
// the cursor position.

#include <memory>

#include "platform/screen_memory.h"

namespace ferrule::sizewalk {

struct SavedScreen {
    // On the heap: the report's state is held on the main thread's stack, below which curses
    // takes some 100 KiB to read the terminal's description; under a small stack limit
    // (ulimit -s 128) a copy of the screen there would take much of what is left.
    std::unique_ptr<ScreenBytes> cells = std::make_unique<ScreenBytes>();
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
