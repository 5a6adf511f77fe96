#include <cstdint>
#include <cstdio>
#include <string_view>

#include "platform/dos/command_tail.h"
#include "platform/program.h"
#include "sizewalk/report.h"

namespace {

constexpr std::string_view kUsage =
    "Usage: sizewalk [DRIVE] [/PRINTER]\n"
    "Walks the whole directory tree of a drive and shows, page by page, one line per\n"
    "directory: the number of entries it holds, the sum of their sizes in bytes, and its\n"
    "path. Any key turns a page; Esc stops the walk. After the last key the screen is put\n"
    "back as it was.\n"
    "\n"
    "  DRIVE        the drive to report, such as D or D: (the current drive when left out)\n"
    "  /PRINTER     also print the volume line on LPT1 (any case, blanks allowed)\n"
    "  --help, /?   show this text and exit\n"
    "  --version    show the version and exit\n"
    "\n"
    "Environment:\n"
    "  FERRULE_DRIVE_<letter>  the host directory of a drive (C: is / unless set)\n"
    "  FERRULE_LABEL_<letter>  the volume label of a drive (set but empty: no label)\n"
    "  FERRULE_LPT1            the printer: a device or a file (/dev/lp0 unless set)\n"
    "  ESCDELAY                milliseconds that tell a lone Esc from a key sequence\n";

}  // namespace

int main(int argc, char** argv) {
    ferrule::record_command_line(argc, argv);
    const ferrule::ProgramInfo info{"sizewalk", FERRULE_VERSION, kUsage};
    ferrule::sizewalk::ReportState state;
    const int status = ferrule::run_program(argc, argv, info, ferrule::BreakMode::immediate, [&] {
        ferrule::sizewalk::run_report(state, ferrule::command_tail());
    });
    if (status != 0 || state.unreadable_directories == 0) return status;
    // As du: the report is whole but for these, and the status says so.
    const std::int64_t n = state.unreadable_directories;
    std::fprintf(stderr, "sizewalk: %lld director%s could not be read\n", static_cast<long long>(n),
                 n == 1 ? "y" : "ies");
    return 1;
}
