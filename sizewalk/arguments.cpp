#include "sizewalk/arguments.h"

#include <algorithm>
#include <array>
#include <utility>

#include "platform/dos/drives.h"

namespace ferrule::sizewalk {

namespace {

constexpr std::string_view kPrinterOption = "/PRINTER";

// The accented letters that are upper-cased; every other byte stays as typed.
constexpr std::array<std::pair<char, char>, 7> kAccentedLetters{{
    {'\x84', '\x8E'},  // ä Ä
    {'\x94', '\x99'},  // ö Ö
    {'\x81', '\x9A'},  // ü Ü
    {'\x82', '\x90'},  // é É
    {'\xA4', '\xA5'},  // ñ Ñ
    {'\x86', '\x8F'},  // å Å
    {'\x87', '\x80'},  // ç Ç
}};

char upper_case_letter(char character) {
    if (character >= 'a' && character <= 'z') return static_cast<char>(character - 'a' + 'A');
    for (const auto& [lower, upper] : kAccentedLetters)
        if (character == lower) return upper;
    return character;
}

// Takes out every occurrence, also one that a removal joins together; true when there was one.
bool take_out_every(std::string& text, std::string_view part) {
    bool found = false;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part)) {
        text.erase(at, part.size());
        found = true;
    }
    return found;
}

}  // namespace

std::string upper_case(std::string_view text) {
    std::string upper(text);
    std::transform(upper.begin(), upper.end(), upper.begin(), upper_case_letter);
    return upper;
}

void read_command_line(ReportState& state, std::string_view tail) {
    std::string text = upper_case(tail);
    std::erase(text, ' ');
    state.printer_flag = take_out_every(text, kPrinterOption) ? 1 : -1;
    if (text.empty()) text = current_directory().substr(0, 1);
    state.drive_text = std::move(text);
}

std::string report_root_for(const std::string& drive_text) {
    if (drive_text.size() == 1) return drive_text + ":\\";
    if (drive_text.size() == 2) return drive_text + "\\";
    return current_directory().substr(0, 3);
}

}  // namespace ferrule::sizewalk
