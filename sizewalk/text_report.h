#pragma once
// The report as text on standard output, for a file or a pipe: the volume line, the column
// header, then one line per directory with the whole path, names as the host spells them;
// or the tab-separated lines for scripts.

#include <optional>
#include <string>
#include <string_view>

#include "platform/text_output.h"
#include "sizewalk/report_state.h"
#include "sizewalk/tree_walk.h"

namespace ferrule::sizewalk {

struct TextReport {
    TextOutput out{kStandardOutput};
    bool utf8 = utf8_locale();
    std::string root;       // the directory the walk starts from, ending in "\"
    std::string root_text;  // how the lines name it
    std::string line;       // reused for each line
    bool tsv = false;       // tab-separated lines with absolute host paths, for scripts
    char line_end = '\n';   // NUL for readers that split on it, the tab-separated path raw
    DirectoryCount total;   // of the directory lines written
    // The host path below the root of the line written last, and how that line showed it:
    // the next line is mostly the same path, which is then not shown anew from its start.
    std::string host_below;
    std::string shown_below;
    std::size_t same_length_up_to = 0;  // where the two may first differ in length
};

// Adds one line of code page 437 text, such as the volume line.
void write_text_report_line(TextReport& text, std::string_view line);

// Writes the line of the directory `path` (ending in "\"), or its tab-separated line, when
// its bytes pass state.threshold, and adds it to the total. A failed write ends the program
// with status 1 and the reason.
void write_text_line(TextReport& text, const ReportState& state, const DirectoryCount& count,
                     const std::string& path);

// Writes the total of the lines written, in the form of theirs, with the path "total", which
// names no directory (the report's paths begin with a drive, the tab-separated ones with
// "/"); a failed write ends the program as above.
void write_total_line(TextReport& text);

// Writes out what is left; a failed write ends the program as above.
void finish_text_report(TextReport& text);

}  // namespace ferrule::sizewalk
