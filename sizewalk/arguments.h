#pragma once
// The command line rules: which drive to report, whether to print, where the walk starts.

#include <string>
#include <string_view>
#include <vector>

#include "sizewalk/report_state.h"

namespace ferrule::sizewalk {

// `text` with a to z and the code page 437 letters ä ö ü é ñ å ç in upper case.
std::string upper_case(std::string_view text);

// Sets state.drive_text and state.printer_flag from the command tail `tail` (code page 437):
// upper-cased, every blank removed, every "/PRINTER" taken out as the option; what is left
// names the drive, or else the current drive's letter. `host_tail` is the same command line
// as the host spelt it: when what is left of it, as typed, is a host path, that path is
// state.host_argument.
void read_command_line(ReportState& state, std::string_view tail, std::string_view host_tail);

// How many of the command line's `arguments` (before they are joined into the tail) name a
// directory the host's way, the option "/PRINTER" aside.
std::size_t host_paths_among(const std::vector<std::string>& arguments);

// Whether the command line's `arguments` hold anything but the option "/PRINTER" and blanks.
bool names_anything_but_printer(const std::vector<std::string>& arguments);

// For a host path argument: the directory it names and the drive that holds it, which
// become state.drive_text (such as C:\home\me) and state.report_root (the same and "\"),
// or else state.refusal.
void locate_host_argument(ReportState& state);

// The directory the report starts from, three characters normally: D:\ for "D" and "D:"; for
// a longer drive text the root of the current drive, whatever the text names.
std::string report_root_for(const std::string& drive_text);

}  // namespace ferrule::sizewalk
