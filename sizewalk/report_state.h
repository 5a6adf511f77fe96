#pragma once
// What the report keeps for the whole run, and its fixed texts and colours. The state is
// owned by the program's main body and passed to the procedures that need it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sizewalk/screen_save.h"
#include "sizewalk/size_threshold.h"

namespace ferrule::sizewalk {

// Number formats of the directory lines: entries, bytes.
inline constexpr std::string_view kEntriesFormat = "####";
inline constexpr std::string_view kBytesFormat = "###,###,###";

// The status line: the page prompt's mark (two double bars and a triangle) and the blank
// that wipes it, both from column 4 of row 25.
inline constexpr std::string_view kPromptMark = "\xCD\xCD\x10";
inline constexpr std::string_view kStatusBlank =
    "                                                            ";
static_assert(kStatusBlank.size() == 60, "the blank ends at column 63, before the key hint");

// The desktop around the box: light grey on cyan, cyan border.
inline constexpr int kDesktopForeground = 7;
inline constexpr int kDesktopBackground = 3;
inline constexpr int kDesktopBorder = 3;
inline constexpr std::string_view kBlock = "\xDB";

// The report window inside the box, and its colours.
inline constexpr int kReportLeft = 4;
inline constexpr int kReportTop = 3;
inline constexpr int kReportRight = 76;
inline constexpr int kReportBottom = 22;
inline constexpr int kReportForeground = 15;
inline constexpr int kReportBackground = 1;

inline constexpr std::string_view kEscapeKey = "\x1B";

struct TextReport;
struct NcduExport;
struct ImportedExport;
class ProgressLine;

// Why the report did not start, if it did not.
enum class Refusal {
    none,
    drive_not_ready,   // A, B or the current drive, with no disk
    invalid_drive,     // a letter with no drive behind it
    path_not_found,    // a host path that is missing or not a directory
    path_on_no_drive,  // a host path that no drive's directory holds
    printer_not_ready,
};

struct ReportState {
    std::string drive_text;   // the processed argument; never empty once set
    int printer_flag = -1;    // 1 with the option "/PRINTER", else -1
    std::string report_root;  // where the walk starts, e.g. "C:\"
    // What is left of the command line once the option is out, as typed.
    std::string typed_argument;
    // A host path given as the argument, as typed ("" for a DOS form), and the directory it
    // names with symbolic links resolved.
    std::string host_argument;
    std::string host_directory;
    std::string host_root;  // the host directory of report_root, as the host spells it
    Refusal refusal = Refusal::none;
    std::string volume_label;
    SavedScreen saved_screen;

    // Shared with the walk.
    int lines_on_page = 0;
    int page_length = 0;
    int header_shown = 0;
    std::int64_t unreadable_directories = 0;  // shown with "?" for what could not be got
    // "cannot read directory" lines for the first of them, for standard error at the end.
    std::vector<std::string> unreadable_lines;
    std::size_t named_unreadable = 0;  // at most this many lines

    // What query_drive found: 0 the current drive, 1 A, 2 B, ...; 0 bytes when unreadable.
    int drive_number = 0;
    std::int64_t bytes_per_sector = 0;

    // The printer's column, for print_line's line-width rules.
    int printer_column = 0;

    // Set when the report goes to standard output as text, in place of the screen.
    TextReport* text = nullptr;
    // The forms for scripts: tab-separated lines, or the export to this file ("-" for
    // standard output), with no screen.
    bool tsv = false;
    std::string export_path;
    NcduExport* ncdu = nullptr;

    // Set when the report is made from an export (-f) in place of a walk; then the host names
    // below the root of the directory being reported, joined by "/", are the export's, and
    // import_fault says why the export could not be read to its end, if it could not.
    const ImportedExport* imported = nullptr;
    const std::string* exported_below = nullptr;
    std::string import_fault;
    // For the forms with no screen: no line on standard error that says how far the walk has
    // come; else the line, while the walk runs.
    bool quiet = false;
    ProgressLine* progress = nullptr;
    // For the text report and the tab-separated lines; the screen's pages keep every line.
    // Only the lines of directories whose bytes pass the threshold, a last line with the
    // total of those shown, and each line ended by NUL, the tab-separated path then raw.
    std::optional<SizeThreshold> threshold;
    bool total = false;
    bool null_ends = false;
};

}  // namespace ferrule::sizewalk
