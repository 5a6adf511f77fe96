#pragma once
// The curses screen on the terminal: it enters and leaves the alternate screen and keeps
// the user's terminal modes, which it puts back on leaving. Nothing is painted through it.

#include <cstdio>
#include <memory>
#include <string>

struct screen;  // curses' SCREEN

namespace ferrule::terminal {

class CursesScreen {
  public:
    CursesScreen() = default;
    ~CursesScreen();
    CursesScreen(const CursesScreen&) = delete;
    CursesScreen& operator=(const CursesScreen&) = delete;

    // Starts curses for terminal type `term` on `out`/`in` the first time, resumes it later:
    // alternate screen entered and cleared. False when curses cannot start.
    bool enter(const std::string& term, std::FILE* out, std::FILE* in);
    // Leaves the alternate screen and puts the user's terminal modes back.
    void leave();
    // The terminal's new size, so that leaving puts the cursor on its last row.
    void resize(int rows, int columns);
    // Leaving for good puts the cursor at the top left instead, where a screen clear left it.
    void leave_at_top();

  private:
    struct Deleter {
        void operator()(screen* s) const;
    };
    std::unique_ptr<screen, Deleter> screen_;
    bool entered_ = false;
};

}  // namespace ferrule::terminal
