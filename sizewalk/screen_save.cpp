/*
 * Copies text screen memory and the cursor position into a SavedScreen and back; each direction
 * asks for the displayed segment anew, so no pointer into screen memory is kept between the calls.
 */
#include "sizewalk/screen_save.h"

#include <algorithm>
#include <cstdint>

#include "platform/console.h"

namespace ferrule::sizewalk {

void save_screen(SavedScreen& saved) {
    saved.column = cursor_column();
    saved.row = cursor_row();
    const auto memory = text_screen_memory(displayed_segment());
    std::copy(memory.begin(), memory.end(), saved.cells->begin());
}

void restore_screen(const SavedScreen& saved) {
    locate(saved.row, saved.column);
    const auto memory = text_screen_memory(displayed_segment());
    std::copy(saved.cells->begin(), saved.cells->end(), memory.begin());
}

}  // namespace ferrule::sizewalk
