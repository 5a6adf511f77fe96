#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/command_options.h"
#include "platform/dos/command_tail.h"
#include "platform/dos/dir_search.h"
#include "platform/dos/host_names.h"
#include "platform/terminal/program.h"
#include "platform/version.h"
#include "sizewalk/arguments.h"
#include "sizewalk/report.h"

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
    "                    when left out)\n"
    "  /PRINTER          also print the volume line on LPT1 (any case, blanks\n"
    "                    allowed)\n"
    "  --tsv             write one line per directory for scripts: entries, a tab,\n"
    "                    bytes, a tab, the absolute path; \"?\" for a figure not got\n"
    "  -o FILE           write the whole walk to FILE (- for standard output) in\n"
    "                    the export format of ncdu 1.18, for ncdu -f or gdu -f; no\n"
    "                    screen\n"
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
    "  -h, --help, /?    show this text and exit\n"
    "  -V, --version     show the version and exit\n"
    "  --                end the options: what follows is the directory or drive\n"
    "\n"
    "Exit status:\n"
    "  0    the report ran\n"
    "  1    the drive, directory or printer was refused (a line on standard error\n"
    "       says what to set), a directory could not be read, or the output could\n"
    "       not be written\n"
    "  2    a wrong option, or more than one directory\n"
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
    {"--exclude", true},
    {"--exclude-from", true, "-X"},
    {"--one-file-system", false, "-x"},
};

// The patterns of --exclude and of the files of --exclude-from, one a line; false, with the
// reason on standard error, when such a file cannot be read.
bool excluded_patterns(const ferrule::CommandLine& line, std::vector<std::string>& patterns) {
    patterns = line.values("--exclude");
    for (const std::string& file : line.values("--exclude-from")) {
        std::FILE* in = file == "-" ? stdin : std::fopen(file.c_str(), "r");
        if (!in) {
            std::string shown;
            ferrule::dos::append_whole_name(shown, file);
            std::fprintf(stderr, "sizewalk: cannot read '%s': %s\n", shown.c_str(),
                         std::strerror(errno));
            return false;
        }
        char* text = nullptr;
        std::size_t room = 0;
        for (ssize_t got; (got = ::getline(&text, &room, in)) >= 0;) {
            std::string pattern(text, static_cast<std::size_t>(got));
            if (pattern.ends_with('\n')) pattern.pop_back();
            if (!pattern.empty()) patterns.push_back(std::move(pattern));
        }
        std::free(text);
        if (in != stdin) std::fclose(in);
    }
    return true;
}

// At most this many unreadable directories are named; the rest are counted.
constexpr std::size_t kNamedUnreadable = 50;

// As du: the report is whole but for these, and the status says so.
int report_unreadable(const ferrule::sizewalk::ReportState& state) {
    for (const std::string& line : state.unreadable_lines)
        std::fprintf(stderr, "%s\n", line.c_str());
    const std::int64_t n = state.unreadable_directories;
    const auto named = static_cast<std::int64_t>(state.unreadable_lines.size());
    if (n > named)
        std::fprintf(stderr, "sizewalk: and %lld more\n", static_cast<long long>(n - named));
    std::fprintf(stderr, "sizewalk: %lld director%s could not be read\n", static_cast<long long>(n),
                 n == 1 ? "y" : "ies");
    return 1;
}

// The walk holds a directory, the one it opens below it and a second descriptor of that one
// for reading its entries; the printer holds one more.
constexpr int kOpenFiles = 4;

}  // namespace

int main(int argc, char** argv) {
    ferrule::CommandLine line = ferrule::read_command_line(argc, argv, kOptions);
    if (line.has("--tsv") && line.has("-o")) line.refuse("--tsv and -o cannot be used together");
    if (ferrule::sizewalk::host_paths_among(line.operands) > 1)
        line.refuse("one directory at a time");
    ferrule::dos::record_command_line(line.operands);
    std::vector<std::string> excluded;
    if (line.request == ferrule::CommandLine::Request::run && !excluded_patterns(line, excluded))
        return 1;
    ferrule::dos::exclude_names(std::move(excluded));
    // An export to a file holds that file open for the whole walk.
    const bool export_to_file = line.has("-o") && line.value("-o") != "-";
    const ferrule::terminal::ProgramInfo info{"sizewalk", FERRULE_VERSION, kUsage,
                                              kOpenFiles + (export_to_file ? 1 : 0)};
    ferrule::sizewalk::ReportState state;
    state.tsv = line.has("--tsv");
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
    const auto output = line.has("-o") || state.tsv ? ferrule::terminal::Output::text
                                                    : ferrule::terminal::Output::screen_if_terminal;
    const int status = ferrule::terminal::run_program(line, info, ferrule::BreakMode::immediate,
                                                      report, text_report, output);
    if (status != 0 || state.unreadable_directories == 0) return status;
    return report_unreadable(state);
}
