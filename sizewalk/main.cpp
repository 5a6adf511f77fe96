#include <cstdint>
#include <cstdio>
#include <string_view>

#include "platform/dos/command_tail.h"
#include "platform/terminal/program.h"
#include "platform/version.h"
#include "sizewalk/report.h"

namespace {

constexpr std::string_view kUsage =
    "Usage: sizewalk [DIR | DRIVE] [/PRINTER]\n"
    "\n"
    "  sizewalk DIR                report DIR, such as ~/projects or ., page by page\n"
    "  sizewalk DIR > report.txt   write the report as text, to keep, search or send\n"
    "  FERRULE_DRIVE_D=/mnt/usb sizewalk d:\n"
    "                              report drive D, which is the directory /mnt/usb\n"
    "\n"
    "Walks a directory tree and writes one line per directory: the number of entries it\n"
    "holds, the sum of their sizes in bytes, and its path. On a terminal the report is shown\n"
    "page by page: any key turns a page; Esc stops the walk; after the last key the screen is\n"
    "put back as it was. With standard output not a terminal it is written as text.\n"
    "\n"
    "  DIR          a directory written the host's way: starting with /, ./, ../ or ~/, or\n"
    "               ., .. or ~; it is reported on the drive whose directory holds it\n"
    "  DRIVE        the drive to report, such as D or D: (the current drive when left out)\n"
    "  /PRINTER     also print the volume line on LPT1 (any case, blanks allowed)\n"
    "  --help, /?   show this text and exit\n"
    "  --version    show the version and exit\n"
    "\n"
    "Environment:\n"
    "  FERRULE_DRIVE_<letter>  the host directory of a drive (C: is / unless set)\n"
    "  FERRULE_LABEL_<letter>  the volume label of a drive (set but empty: no label)\n"
    "  FERRULE_LPT1            the printer: a device or a file (/dev/lp0 unless set)\n"
    "  ESCDELAY                milliseconds that tell a lone Esc from a key sequence\n"
    "\n"
    "Exit status: 0 when the report ran, 1 when the drive, directory or printer was refused\n"
    "(a line on standard error says what to set), 130 after Ctrl+C.\n";

// The walk holds a directory, the one it opens below it and a second descriptor of that one
// for reading its entries; the printer holds one more.
constexpr int kOpenFiles = 4;

}  // namespace

int main(int argc, char** argv) {
    ferrule::dos::record_command_line(argc, argv);
    const ferrule::terminal::ProgramInfo info{"sizewalk", FERRULE_VERSION, kUsage, kOpenFiles};
    ferrule::sizewalk::ReportState state;
    const auto report = [&] {
        ferrule::sizewalk::run_report(state, ferrule::dos::command_tail(),
                                      ferrule::dos::host_command_tail());
    };
    const auto text_report = [&] {
        ferrule::sizewalk::run_text_report(state, ferrule::dos::command_tail(),
                                           ferrule::dos::host_command_tail());
    };
    const int status = ferrule::terminal::run_program(
        argc, argv, info, ferrule::BreakMode::immediate, report, text_report);
    if (status != 0 || state.unreadable_directories == 0) return status;
    // As du: the report is whole but for these, and the status says so.
    const std::int64_t n = state.unreadable_directories;
    std::fprintf(stderr, "sizewalk: %lld director%s could not be read\n", static_cast<long long>(n),
                 n == 1 ? "y" : "ies");
    return 1;
}
