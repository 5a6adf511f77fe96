#include "sizewalk/text_report.h"

#include <cstring>

#include "platform/cp437.h"
#include "platform/dos/dir_search.h"
#include "platform/dos/host_names.h"
#include "platform/runtime_error.h"
#include "sizewalk/directory_line.h"
#include "sizewalk/host_paths.h"
#include "sizewalk/refusals.h"

namespace ferrule::sizewalk {

namespace {

void check_written(int error) {
    if (error != 0)
        throw ProgramEnd{kRefusedStatus,
                         std::string("sizewalk: cannot write the report: ") + std::strerror(error),
                         {}};
}

// The path of `path` below the root, as the host spells it, with "\\" between the names;
// from the names the search gave when the host's are not known.
void append_below_root(TextReport& text, const std::string& path) {
    if (const std::optional<std::string> host = dos::host_names_below(path, text.root)) {
        const std::size_t start = text.line.size();
        dos::append_whole_name(text.line, *host);
        for (std::size_t i = start; i < text.line.size(); ++i)
            if (text.line[i] == '/') text.line[i] = '\\';
        return;
    }
    std::string_view below = std::string_view(path).substr(text.root.size());
    below.remove_suffix(1);
    append_printable_text(text.line, below, text.utf8);
}

}  // namespace

void write_text_report_line(TextReport& text, std::string_view line) {
    text.line.clear();
    append_printable_text(text.line, line, text.utf8);
    text.line += '\n';
    check_written(text.out.write(text.line));
}

void write_text_line(TextReport& text, ReportState& state, const DirectoryCount& count,
                     const std::string& path) {
    if (text.tsv) {
        text.line = tab_separated_figures(count);
        dos::append_whole_name(text.line, host_path_of(state, path));
        text.line += '\n';
        check_written(text.out.write(text.line));
        return;
    }
    if (state.header_shown == 0) write_text_report_line(text, kColumnHeader);
    state.header_shown = 1;
    text.line = directory_figures(count);
    if (path == text.root) {
        text.line += text.root_text;
    } else {
        text.line += text.root_text;
        text.line += '\\';
        append_below_root(text, path);
    }
    text.line += '\n';
    check_written(text.out.write(text.line));
}

void finish_text_report(TextReport& text) {
    check_written(text.out.flush());
}

}  // namespace ferrule::sizewalk
