#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

#include "platform/command_options.h"
#include "platform/dos/command_tail.h"
#include "platform/dos/dir_search.h"
#include "platform/dos/host_names.h"
#include "platform/terminal/program.h"
#include "platform/version.h"
#include "sizewalk/arguments.h"
#include "sizewalk/export_input.h"
#include "sizewalk/refusals.h"
#include "sizewalk/report.h"
#include "sizewalk/report_state.h"
#include "sizewalk/size_threshold.h"

namespace {

// Laid out as help2man reads it, a rule every option follows: an option's text starts at
// column 20, at least two blanks after the option, or on the next line when the option is
// longer than 16 characters, and goes on at column 20. "Exit status:" comes before
// "Environment:", since all that follows that heading lands in the manual's ENVIRONMENT.
constexpr std::string_view kUsage =
    "Usage: sizewalk [OPTION]... [DIR | DRIVE] [/PRINTER]\n"
    "Report the entries and bytes of every directory of a tree, page by page.\n"
    "\n"
    "  sizewalk DIR                report DIR, such as ~/projects or ., page by page\n"
    "  sizewalk DIR > report.txt   write the report as text, to keep, search or send\n"
    "  FERRULE_DRIVE_D=/mnt/usb sizewalk d:\n"
    "                              report drive D, which is the directory /mnt/usb\n"
    "  sizewalk --tsv DIR | sort -n -k2\n"
    "                              the directories by bytes, for scripts\n"
    "  sizewalk -o walk.json DIR; ncdu -f walk.json\n"
    "                              walk once, browse later with ncdu or gdu\n"
    "  sizewalk -f walk.json       the report of that walk, later or elsewhere\n"
    "\n"
    "Walks a directory tree and writes one line per directory: the number of\n"
    "entries it holds, the sum of their sizes in bytes, and its path. On a terminal\n"
    "the report is shown page by page: any key turns a page; Esc stops the walk;\n"
    "after the last key the screen is put back as it was. With standard output not\n"
    "a terminal, or on a terminal that cannot place the cursor, it is written as\n"
    "text.\n"
    "\n"
    "Sizes are apparent sizes: a sparse file counts in full. Each hard link counts\n"
    "in the directory that holds it. Symbolic links are not followed; other file\n"
    "systems are counted in their parent but not walked. The export of -o also\n"
    "holds each entry's disk usage, which ncdu shows.\n"
    "\n"
    "  DIR               a directory: a name in the working directory, or one\n"
    "                    written the host's way (starting with /, ./, ../ or ~/, or\n"
    "                    ., .. or ~); it is reported on the drive whose directory\n"
    "                    holds it\n"
    "  DRIVE             the drive to report, such as D or D: (the current drive\n"
    "                    when left out); one character, or a word with : or \\\n"
    "  /PRINTER          also print the volume line on LPT1 (any case, blanks\n"
    "                    allowed)\n"
    "  --tsv             write one line per directory for scripts: entries, a tab,\n"
    "                    bytes, a tab, the absolute path; \"?\" for a figure not got;\n"
    "                    in the path \\t, \\n, \\\\ and \\xHH stand for a tab, a\n"
    "                    newline, a backslash and any other control byte\n"
    "  -0, --null        end each line with NUL instead of a newline; with --tsv\n"
    "                    the path is written as it is, with no escapes\n"
    "  -t, --threshold=SIZE\n"
    "                    only the lines of directories of at least SIZE bytes, or\n"
    "                    of at most -SIZE when negative: 100K, 2M, 1G (powers of\n"
    "                    1024) or 5KB, 5MB (of 1000); the screen shows every one\n"
    "  -c, --total       end with the total entries and bytes of the lines written,\n"
    "                    on a line whose path is \"total\" (not on the screen)\n"
    "  -o FILE           write the whole walk to FILE (- for standard output) in\n"
    "                    the export format of ncdu 1.18, for ncdu -f or gdu -f; no\n"
    "                    screen\n"
    "  -f FILE           make the report from the export in FILE (of -o, or of\n"
    "                    ncdu -o) in place of a walk; - for standard input, as text\n"
    "  --exclude=PATTERN\n"
    "                    leave out every file and directory whose name matches the\n"
    "                    shell PATTERN: not counted, not walked (may be repeated)\n"
    "  -X, --exclude-from=FILE\n"
    "                    leave out the names that match the patterns in FILE, one a\n"
    "                    line (- for standard input)\n"
    "  -x, --one-file-system\n"
    "                    stay on the file system of the directory reported;\n"
    "                    sizewalk always does: other file systems are counted, not\n"
    "                    walked\n"
    "  -q, --quiet       no progress line: with the report not on the screen and\n"
    "                    standard error a terminal, a walk of more than a second\n"
    "                    shows how far it has come there, on one line\n"
    "  -h, --help, /?    show this text and exit\n"
    "  -V, --version     show the version and exit\n"
    "  --                end the options: every word after it is a directory\n"
    "\n"
    "Exit status:\n"
    "  0    the report ran\n"
    "  1    a word that is no directory and no drive, or the drive, directory or\n"
    "       printer was refused (a line on standard error says what to set), a\n"
    "       directory could not be read, the output could not be written, or the\n"
    "       file of -f is not a whole export\n"
    "  2    a wrong option, more than one directory, a directory and a drive, or\n"
    "       -f with -o or with a directory or drive\n"
    "  130  Ctrl+C\n"
    "A report whose reader goes away (sizewalk DIR | head) ends by SIGPIPE, as du\n"
    "does.\n"
    "\n"
    "Environment:\n"
    "  FERRULE_DRIVE_<letter>  the host directory of a drive (C: is / unless set)\n"
    "  FERRULE_LABEL_<letter>  the volume label of a drive (set but empty: no label)\n"
    "  FERRULE_LPT1            the printer: a device or a file (/dev/lp0 unless set)\n"
    "  FERRULE_READERS         threads that read directories ahead of the walk, 0\n"
    "                          to 32 (unless set: from the CPUs and the file system)\n"
    "  ESCDELAY                milliseconds that tell a lone Esc from a key sequence\n"
    "  TERM                    the terminal type; unset, or one that cannot place\n"
    "                          the cursor (dumb): the report is written as text\n"
    "  LC_ALL, LC_CTYPE, LANG  the locale: in UTF-8 the PC's characters as they are,\n"
    "                          otherwise line-drawing characters or ASCII\n"
    "  NO_COLOR                set and not empty: the monochrome screen\n"
    "  FERRULE_PALETTE         vga: the VGA's exact colours; terminal: the\n"
    "                          terminal's own sixteen (unless set: as COLORTERM and\n"
    "                          the terminal type tell)\n"
    "  COLORTERM               truecolor or 24bit: the terminal shows any colour\n";

const std::vector<ferrule::ProgramOption> kOptions = {
    {"--tsv"},
    {"-o", true},
    {"-f", true},
    {"--exclude", true},
    {"--exclude-from", true, "-X"},
    {"--one-file-system", false, "-x"},
    {"--quiet", false, "-q"},
    {"--null", false, "-0"},
    {"--threshold", true, "-t"},
    {"--total", false, "-c"},
};

// The options of the text forms, into `state`; one that cannot be followed makes the command
// line a usage error. The export holds every entry, with nothing to end by NUL or to leave
// out by its size.
void take_text_options(ferrule::CommandLine& line, ferrule::sizewalk::ReportState& state) {
    for (const std::string_view name : {"--tsv", "--null", "--threshold", "--total"})
        if (line.has(name) && line.has("-o"))
            line.refuse(std::string(name) + " and -o cannot be used together");
    if (line.has("--threshold")) {
        const ferrule::sizewalk::ThresholdText read =
            ferrule::sizewalk::read_threshold(line.value("--threshold"));
        if (!read.error.empty()) line.refuse(read.error);
        state.threshold = read.threshold;
    }
    state.tsv = line.has("--tsv");
    state.null_ends = line.has("--null");
    state.total = line.has("--total");
}

// The patterns of --exclude and of the files of --exclude-from, one a line; false, with the
// reason on standard error, when such a file cannot be read.
bool excluded_patterns(const ferrule::CommandLine& line, std::vector<std::string>& patterns) {
    patterns = line.values("--exclude");
    for (const std::string& file : line.values("--exclude-from")) {
        std::ifstream opened;
        if (file != "-") opened.open(file);
        std::istream& in = file == "-" ? std::cin : opened;
        if (!in) {
            std::string shown;
            ferrule::dos::append_whole_name(shown, file);
            std::fprintf(stderr, "sizewalk: cannot read '%s': %s\n", shown.c_str(),
                         std::strerror(errno));
            return false;
        }
        for (std::string pattern; std::getline(in, pattern);)
            if (!pattern.empty()) patterns.push_back(std::move(pattern));
    }
    return true;
}

// At most this many unreadable directories are named; the rest are counted.
constexpr std::size_t kNamedUnreadable = 50;

// As du: the report is whole but for these, and the status says so.
int report_unreadable(const ferrule::sizewalk::ReportState& state) {
    // Standard error keeps these lines out of a report that is piped or redirected.
    for (const std::string& line : state.unreadable_lines)
        std::fprintf(stderr, "%s\n", line.c_str());
    const std::int64_t n = state.unreadable_directories;
    const auto named = static_cast<std::int64_t>(state.unreadable_lines.size());
    // With 53 unreadable directories and 50 of them named, this says "and 3 more", and the last
    // line gives the total of 53.
    if (n > named)
        std::fprintf(stderr, "sizewalk: and %lld more\n", static_cast<long long>(n - named));
    std::fprintf(stderr, "sizewalk: %lld director%s could not be read\n", static_cast<long long>(n),
                 n == 1 ? "y" : "ies");
    return 1;
}

// Options and operands that cannot be followed together make the command line a usage error.
void refuse_what_does_not_go_together(ferrule::CommandLine& line,
                                      const ferrule::sizewalk::Operands& operands) {
    if (operands.directories.size() > 1) line.refuse("one directory at a time");
    if (!operands.directories.empty() && operands.names_drive)
        line.refuse("a directory or a drive, not both");
    if (line.has("-o") && line.value("-o").empty()) line.refuse("-o needs a file name");
    if (line.has("-f") && line.has("-o")) line.refuse("-f and -o cannot be used together");
    if (line.has("-f") && (!operands.directories.empty() || operands.names_drive))
        line.refuse("-f takes the tree from its file: no directory or drive with it");
}

// The export of -f, read for its figures into `imported` before the terminal is touched, so
// that a file that is not a whole export is refused before anything is shown: false, with
// the reason on standard error, then.
bool take_export(const ferrule::CommandLine& line, const std::vector<std::string>& excluded,
                 ferrule::sizewalk::ImportedExport& imported,
                 ferrule::sizewalk::ReportState& state) {
    imported.path = line.value("-f");
    imported.excluded = excluded;
    if (!line.has("-f") || line.request != ferrule::CommandLine::Request::run) return true;
    if (const std::string fault = ferrule::sizewalk::read_export_figures(imported);
        !fault.empty()) {
        std::fprintf(stderr, "%s\n", fault.c_str());
        return false;
    }
    state.imported = &imported;
    return true;
}

// The walk holds a directory, the one it opens below it and a second descriptor of that one
// for reading its entries; the printer holds one more.
constexpr int kOpenFiles = 4;

}  // namespace

int main(int argc, char** argv) {
    ferrule::CommandLine line = ferrule::read_command_line(argc, argv, kOptions);
    ferrule::sizewalk::ReportState state;
    take_text_options(line, state);
    const ferrule::sizewalk::Operands operands =
        ferrule::sizewalk::sort_operands(line.operands, line.operands_before_end);
    refuse_what_does_not_go_together(line, operands);
    // The DOS forms make the command tail that the report reads as DOS does.
    ferrule::dos::record_command_line(operands.dos_words);
    if (line.request == ferrule::CommandLine::Request::run && operands.unknown) {
        std::fprintf(
            stderr, "%s\n",
            ferrule::sizewalk::unknown_operand_line(*operands.unknown, operands.unknown_after_end)
                .c_str());
        return ferrule::sizewalk::kRefusedStatus;
    }
    std::vector<std::string> excluded;
    if (line.request == ferrule::CommandLine::Request::run && !excluded_patterns(line, excluded))
        return 1;
    ferrule::sizewalk::ImportedExport imported;
    if (!take_export(line, excluded, imported, state)) return 1;
    ferrule::dos::exclude_names(std::move(excluded));
    // An export to a file holds that file open for the whole walk; so does the report of an
    // export, with the copy of a pipe.
    const bool export_to_file = line.has("-o") && line.value("-o") != "-";
    const ferrule::terminal::ProgramInfo info{
        "sizewalk", FERRULE_VERSION, kUsage,
        kOpenFiles + (export_to_file ? 1 : 0) + (line.has("-f") ? 2 : 0)};
    if (!operands.directories.empty()) state.host_argument = operands.directories.front();
    state.quiet = line.has("--quiet");
    state.export_path = line.value("-o");
    state.named_unreadable = kNamedUnreadable;
    const auto report = [&] {
        ferrule::sizewalk::run_report(state, ferrule::dos::command_tail(),
                                      ferrule::dos::host_command_tail());
    };
    const auto text_report = [&] {
        ferrule::sizewalk::run_text_report(state, ferrule::dos::command_tail(),
                                           ferrule::dos::host_command_tail());
    };
    // An export on standard input leaves no keys to read: its report is text.
    const bool text_only = line.has("-o") || state.tsv || line.value("-f") == "-";
    const auto output =
        text_only ? ferrule::terminal::Output::text : ferrule::terminal::Output::screen_if_terminal;
    const int status = ferrule::terminal::run_program(line, info, ferrule::BreakMode::immediate,
                                                      report, text_report, output);
    if (status != 0 || state.unreadable_directories == 0) return status;
    return report_unreadable(state);
}
