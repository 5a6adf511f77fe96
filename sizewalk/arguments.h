#pragma once
// The command line rules: which drive to report, whether to print, where the walk starts.

#include <optional>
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
// as the host spelt it; what is left of it, as typed, is state.typed_argument.
void read_command_line(ReportState& state, std::string_view tail, std::string_view host_tail);

// The command line's operands, each read on its own as a drive, the option "/PRINTER" or a
// directory.
struct Operands {
    // The words of the DOS forms, for the command tail: the drives and the option, which may
    // span words; of a word that names a directory, only what the option takes of it.
    std::vector<std::string> dos_words;
    bool names_drive = false;
    // The directories as typed, the option taken out.
    std::vector<std::string> directories;
    // The first word that is none of these, and whether it came after "--", where only a
    // directory is looked for.
    std::optional<std::string> unknown;
    bool unknown_after_end = false;
};

// Sorts `operands`, of which the first `before_end` came before "--". Before it a word is a
// drive when it is one character or holds ":" or "\" (as DOS reads it), a directory when it
// is a host path or the name of a directory here, of two characters or more; the option is
// found across words as in the command tail. After it every word is a directory, and one that
// is no host path and no name of a directory here names nothing.
Operands sort_operands(const std::vector<std::string>& operands, std::size_t before_end);

// For a host path argument: the directory it names and the drive that holds it, which
// become state.drive_text (such as C:\home\me) and state.report_root (the same and "\"),
// or else state.refusal.
void locate_host_argument(ReportState& state);

// The directory the report starts from, three characters normally: D:\ for "D" and "D:"; for
// a longer drive text the root of the current drive, whatever the text names.
std::string report_root_for(const std::string& drive_text);

}  // namespace ferrule::sizewalk
