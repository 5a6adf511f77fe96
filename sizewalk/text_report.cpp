#include "sizewalk/text_report.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "platform/cp437.h"
#include "platform/dos/dir_search.h"
#include "platform/dos/host_names.h"
#include "platform/runtime_error.h"
#include "sizewalk/directory_line.h"
#include "sizewalk/host_paths.h"
#include "sizewalk/refusals.h"
#include "sizewalk/tsv_path.h"

namespace ferrule::sizewalk {

namespace {

void check_written(int error) {
    if (error != 0)
        throw ProgramEnd{kRefusedStatus,
                         std::string("sizewalk: cannot write the report: ") + std::strerror(error),
                         {}};
}

// How many bytes `a` and `b` have the same at their start: found by halves with memcmp,
// as a deep path is long.
std::size_t same_start(std::string_view a, std::string_view b) {
    std::size_t same = 0;
    std::size_t differs = std::min(a.size(), b.size()) + 1;
    while (differs - same > 1) {
        const std::size_t middle = same + (differs - same) / 2;
        if (std::memcmp(a.data(), b.data(), middle) == 0)
            same = middle;
        else
            differs = middle;
    }
    return same;
}

// `host` as the line shows it ("\" between its names), reusing what the last line showed of
// the names the two paths share.
void show_below_root(TextReport& text, std::string_view host) {
    const std::string_view last = text.host_below;
    std::size_t kept = same_start(host, last);
    const bool whole_names = (kept == last.size() && (kept == host.size() || host[kept] == '/')) ||
                             (kept == host.size() && last[kept] == '/');
    if (!whole_names) {
        const std::size_t slash = host.substr(0, kept).rfind('/');
        kept = slash == std::string_view::npos ? 0 : slash;
    }
    // Shown byte for byte up to there, unless a name before it was shown shorter.
    if (kept > text.same_length_up_to) kept = 0;
    text.shown_below.resize(kept);
    dos::append_whole_name(text.shown_below, host.substr(kept), '\\');
    // A control pair shown as one "?" makes the rest shorter than the host's path.
    text.same_length_up_to = text.shown_below.size() == host.size() ? host.size() : kept;
    text.host_below.assign(host);
    text.line += text.shown_below;
}

// The path of `path` below the root, as the host spells it, with "\\" between the names;
// from the names the search gave when the host's are not known.
void append_below_root(TextReport& text, const ReportState& state, const std::string& path) {
    if (const std::optional<std::string> host = names_below_root(state, path)) {
        show_below_root(text, *host);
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
    text.line += text.line_end;
    check_written(text.out.write(text.line));
}

void write_text_line(TextReport& text, const ReportState& state, const DirectoryCount& count,
                     const std::string& path) {
    if (!passes_threshold(count, state.threshold)) return;
    add_to_total(text.total, count);
    if (text.tsv) {
        text.line = tab_separated_figures(count);
        // Split on NUL, the path needs no escapes: no name holds a NUL.
        if (text.line_end == '\0')
            text.line += host_path_of(state, path);
        else
            append_tsv_path(text.line, host_path_of(state, path));
    } else {
        text.line = directory_figures(count);
        text.line += text.root_text;
        if (path != text.root) {
            text.line += '\\';
            append_below_root(text, state, path);
        }
    }
    text.line += text.line_end;
    check_written(text.out.write(text.line));
}

void write_total_line(TextReport& text) {
    text.line = text.tsv ? tab_separated_figures(text.total) : directory_figures(text.total);
    text.line += "total";
    text.line += text.line_end;
    check_written(text.out.write(text.line));
}

void finish_text_report(TextReport& text) {
    check_written(text.out.flush());
}

}  // namespace ferrule::sizewalk
