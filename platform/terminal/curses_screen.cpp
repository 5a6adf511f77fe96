#include "platform/terminal/curses_screen.h"

#include <curses.h>

namespace ferrule::terminal {

void CursesScreen::Deleter::operator()(screen* s) const {
    delscreen(s);
}

CursesScreen::~CursesScreen() {
    leave();
}

bool CursesScreen::enter(const std::string& term, std::FILE* out, std::FILE* in) {
    if (entered_) return true;
    if (!screen_) {
        screen_.reset(newterm(term.c_str(), out, in));
        if (!screen_) return false;
    }
    set_term(screen_.get());
    // The first refresh enters the alternate screen and clears it; a later one, after
    // endwin, also brings back curses' own terminal modes.
    refresh();
    entered_ = true;
    return true;
}

void CursesScreen::leave() {
    if (!entered_) return;
    endwin();
    entered_ = false;
}

void CursesScreen::resize(int rows, int columns) {
    if (screen_) resize_term(rows, columns);
}

void CursesScreen::leave_at_top() {
    if (!entered_) return;
    // endwin moves the cursor to the last row; on a screen of one row that is the top one.
    resize_term(1, COLS);
    leave();
}

}  // namespace ferrule::terminal
