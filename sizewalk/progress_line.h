#pragma once
// A line on standard error that says how far a long walk has come while its report goes to a
// file or a pipe: the entries, bytes and directories so far and the directory it is in,
// rewritten in place a few times a second once the walk has run a second, and erased at the
// end. Seeing whether it is due costs a coarse clock read per directory, never a write.

#include <cstdint>
#include <string>
#include <string_view>

#include "sizewalk/tree_walk.h"

namespace ferrule::sizewalk {

struct ProgressFigures {
    std::int64_t entries = 0;
    std::int64_t bytes = 0;
    std::int64_t directories = 0;
};

// The line's text for `figures` and the directory `host_path`, at most `columns` - 1 columns
// wide (so that the terminal never wraps it), the path's end kept when it is cut. Every
// control character of the path, and each byte that is not valid UTF-8 (with `utf8`, else
// each beyond ASCII), becomes "?", so that a name cannot steer the terminal.
std::string progress_text(const ProgressFigures& figures, std::string_view host_path, int columns,
                          bool utf8);

class ProgressLine {
  public:
    // Shown when standard error is a terminal, unless `quiet`, or the report goes to standard
    // output and that is a terminal too, where the line would stand among the report's.
    ProgressLine(bool quiet, bool report_on_standard_output);
    // Erases the line, if it was ever written: at the end, and before whatever stops the walk
    // has its say on standard error.
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // Counts the directory; true when the line is to be rewritten now, with show().
    bool counted(const DirectoryCount& count);
    // Rewrites the line with the directory `host_path`, cut to the terminal's width.
    void show(std::string_view host_path);

  private:
    bool shown_ = false;
    bool written_ = false;
    bool utf8_ = false;
    ProgressFigures figures_;
    std::int64_t next_at_ = 0;  // nanoseconds of the coarse monotonic clock
};

}  // namespace ferrule::sizewalk
