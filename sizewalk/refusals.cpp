/*
 * Turns the refusal recorded in the report state into text: a short message in the old DOS
 * wording, and a longer hint that names the setting to change. Nothing here prints or ends the
 * program; the callers do that with the strings they get back. The hint is built from the state
 * and from the drive and printer settings as they stand when it is asked for, so the refusal and
 * the fields that go with it must be filled in first.
 */
#include "sizewalk/refusals.h"

#include <cstdlib>
#include <string_view>

#include "platform/cp437.h"
#include "platform/dos/drives.h"
#include "platform/dos/host_directory.h"
#include "platform/dos/host_names.h"
#include "platform/dos/printer.h"
#include "platform/text_output.h"

namespace ferrule::sizewalk {

namespace {

constexpr int kDriveLetters = 26;

std::string printable_host(std::string_view text) {
    std::string out;
    dos::append_printable_name(out, text, utf8_locale());
    return out;
}

// The cases run from the most specific to the most general, and the first that fits returns: no
// such letter, a letter set to something unreadable, then a letter with no setting.
std::string drive_hint(const ReportState& state) {
    // Must come before the letter is computed: number 27 would give 'A' + 26, which is "[" and no
    // drive.
    if (state.drive_number > kDriveLetters) {
        std::string typed;
        append_printable_text(typed, state.drive_text.substr(0, 1), utf8_locale());
        return typed + " is not a drive letter; give a letter A to Z, or a directory such as ./" +
               typed;
    }
    // Number 0 stands for the current drive, so its real letter is looked up; 3 gives 'A' + 2,
    // drive C.
    const char letter = state.drive_number == 0 ? dos::current_drive()
                                                : static_cast<char>('A' + state.drive_number - 1);
    const std::string drive = std::string(1, letter) + ":";
    const std::string variable = std::string("FERRULE_DRIVE_") + letter;
    const auto setting = dos::drive_setting(letter);
    if (setting)
        return "drive " + drive + " is " + printable_host(*setting) +
               ", which cannot be read; set " + variable + " to a readable directory";
    // A single character is taken as a drive even when a directory has that name, so typing q
    // beside a directory q adds "for the directory q here, write ./q".
    const std::string here =
        state.typed_argument.size() == 1 && dos::directory_here(state.typed_argument)
            ? "; for the directory " + printable_host(state.typed_argument) + " here, write ./" +
                  printable_host(state.typed_argument)
            : "";
    if (state.refusal == Refusal::drive_not_ready)
        return "drive " + drive + " has no disk; set " + variable + " to a directory" + here;
    return "drive " + drive + " is not set up; set " + variable + " to a directory" + here;
}

}  // namespace

std::string refusal_message(const ReportState& state) {
    switch (state.refusal) {
        case Refusal::none:
            return "";
        case Refusal::drive_not_ready:
            return "Not ready reading drive " + state.drive_text;
        case Refusal::invalid_drive:
        case Refusal::path_on_no_drive:
            return "Invalid drive specification";
        case Refusal::path_not_found:
            return "Path not found";
        case Refusal::printer_not_ready:
            return "Printer not ready...";
    }
    return "";
}

std::string refusal_hint(const ReportState& state) {
    std::string hint;
    switch (state.refusal) {
        case Refusal::none:
            return "";
        case Refusal::drive_not_ready:
        case Refusal::invalid_drive:
            hint = drive_hint(state);
            break;
        case Refusal::path_not_found:
            hint = printable_host(state.host_argument) + " is not a directory";
            break;
        case Refusal::path_on_no_drive:
            hint = "no drive holds " + printable_host(state.host_directory) +
                   "; set a FERRULE_DRIVE_<letter> to it or to a directory above it";
            break;
        case Refusal::printer_not_ready: {
            const std::string path = printable_host(dos::printer_path());
            // An unset variable and an empty one count alike as no printer chosen.
            const char* setting = std::getenv("FERRULE_LPT1");
            const std::string why = dos::printer_failure(0);
            if (!setting || !*setting)
                hint = "no printer at " + path;
            else
                hint = "printer " + path + " is not ready" + (why.empty() ? "" : " (" + why + ")");
            hint += "; set FERRULE_LPT1 to a printer device or a file";
            break;
        }
    }
    // Refusal::none has returned by now, so the prefix never stands alone.
    return "sizewalk: " + hint;
}

std::string unknown_operand_line(std::string_view word, bool after_end) {
    std::string line = "sizewalk: ";
    dos::append_whole_name(line, word);
    return line + (after_end ? ": no such directory" : ": no such directory or drive");
}

}  // namespace ferrule::sizewalk
