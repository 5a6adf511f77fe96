#include "sizewalk/arguments.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "platform/dos/drives.h"
#include "platform/dos/host_directory.h"
#include "platform/dos/host_names.h"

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

// Takes out every occurrence, also one that a removal joins together; true when there was
// one. `typed_at` holds where each character of `text` stands in the typed command line; the
// typed characters each occurrence spans, blanks inside it included, are marked in `taken`.
bool take_out_every(std::string& text, std::vector<std::size_t>& typed_at, std::string_view part,
                    std::vector<bool>& taken) {
    bool found = false;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part)) {
        const auto first = static_cast<std::ptrdiff_t>(at);
        const auto last = first + static_cast<std::ptrdiff_t>(part.size());
        std::fill(taken.begin() + static_cast<std::ptrdiff_t>(typed_at[at]),
                  taken.begin() + static_cast<std::ptrdiff_t>(typed_at[at + part.size() - 1]) + 1,
                  true);
        text.erase(at, part.size());
        typed_at.erase(typed_at.begin() + first, typed_at.begin() + last);
        found = true;
    }
    return found;
}

// Upper-cased without blanks, each character with its place in `tail`.
std::string packed(std::string_view tail, std::vector<std::size_t>& typed_at) {
    std::string text;
    for (std::size_t i = 0; i < tail.size(); ++i) {
        if (tail[i] == ' ') continue;
        text += upper_case_letter(tail[i]);
        typed_at.push_back(i);
    }
    return text;
}

// Which characters of the typed `host_tail` the option takes.
std::vector<bool> taken_by_option(std::string_view host_tail) {
    std::vector<std::size_t> typed_at;
    std::string text = packed(host_tail, typed_at);
    std::vector<bool> taken(host_tail.size(), false);
    take_out_every(text, typed_at, kPrinterOption, taken);
    return taken;
}

// The characters of `typed` from `first` to `last` that the option does not take, blanks at
// the ends cut off.
std::string left_of(std::string_view typed, const std::vector<bool>& taken, std::size_t first,
                    std::size_t last) {
    std::string left;
    for (std::size_t i = first; i < last; ++i)
        if (!taken[i]) left += typed[i];
    left.erase(0, left.find_first_not_of(' '));
    left.erase(left.find_last_not_of(' ') + 1);
    return left;
}

// What is left of the typed `host_tail` once the option is out.
std::string typed_remainder(std::string_view host_tail) {
    return left_of(host_tail, taken_by_option(host_tail), 0, host_tail.size());
}

enum class Kind { option, drive, directory, unknown };

// What the part `left` of a word that the option leaves names.
Kind kind_of(const std::string& left) {
    if (left.empty()) return Kind::option;
    if (dos::is_host_path(left)) return Kind::directory;
    // One character as the program reads it, whatever bytes the host spells it with.
    if (left.find_first_of(":\\") != std::string::npos || dos::display_name(left).size() == 1)
        return Kind::drive;
    if (dos::is_bare_directory_name(left)) return Kind::directory;
    return Kind::unknown;
}

}  // namespace

std::string upper_case(std::string_view text) {
    std::string upper(text);
    std::transform(upper.begin(), upper.end(), upper.begin(), upper_case_letter);
    return upper;
}

void read_command_line(ReportState& state, std::string_view tail, std::string_view host_tail) {
    std::vector<std::size_t> typed_at;
    std::string text = packed(tail, typed_at);
    std::vector<bool> taken(tail.size(), false);
    state.printer_flag = take_out_every(text, typed_at, kPrinterOption, taken) ? 1 : -1;
    state.typed_argument = typed_remainder(host_tail);
    if (text.empty()) text = dos::current_directory().substr(0, 1);
    state.drive_text = std::move(text);
}

Operands sort_operands(const std::vector<std::string>& operands, std::size_t before_end) {
    Operands sorted;
    // The words before "--" joined as in the command tail, where the option may span them.
    std::string tail;
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < before_end; ++i) {
        if (i > 0) tail += ' ';
        starts.push_back(tail.size());
        tail += operands[i];
    }
    const std::vector<bool> taken = taken_by_option(tail);
    for (std::size_t i = 0; i < before_end; ++i) {
        const std::string& word = operands[i];
        const std::size_t start = starts[i];
        const std::string left = left_of(tail, taken, start, start + word.size());
        switch (kind_of(left)) {
            case Kind::drive:
                sorted.names_drive = true;
                [[fallthrough]];
            case Kind::option:
                sorted.dos_words.push_back(word);
                break;
            case Kind::directory: {
                sorted.directories.push_back(left);
                std::string option;
                for (std::size_t j = 0; j < word.size(); ++j)
                    if (taken[start + j]) option += word[j];
                if (!option.empty()) sorted.dos_words.push_back(std::move(option));
                break;
            }
            case Kind::unknown:
                if (!sorted.unknown) sorted.unknown = word;
                break;
        }
    }
    for (std::size_t i = before_end; i < operands.size(); ++i) {
        const std::string& word = operands[i];
        sorted.directories.push_back(word);
        if (!sorted.unknown && !dos::is_host_path(word) && !dos::directory_here(word)) {
            sorted.unknown = word;
            sorted.unknown_after_end = true;
        }
    }
    return sorted;
}

void locate_host_argument(ReportState& state) {
    const dos::LocatedDirectory located = dos::locate_host_directory(state.host_argument);
    state.host_directory = located.host;
    switch (located.found) {
        case dos::LocatedDirectory::Found::missing:
            state.refusal = Refusal::path_not_found;
            return;
        case dos::LocatedDirectory::Found::on_no_drive:
            state.refusal = Refusal::path_on_no_drive;
            return;
        case dos::LocatedDirectory::Found::directory:
            break;
    }
    state.drive_text = located.dos_path;
    state.report_root = located.dos_path + "\\";
}

std::string report_root_for(const std::string& drive_text) {
    if (drive_text.size() == 1) return drive_text + ":\\";
    if (drive_text.size() == 2) return drive_text + "\\";
    return dos::current_directory().substr(0, 3);
}

}  // namespace ferrule::sizewalk
