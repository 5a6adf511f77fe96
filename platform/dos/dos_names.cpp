/*
 * Folds bytes through a 256-entry table built at compile time, so comparing two names costs one
 * lookup per byte and depends on no locale. Whole-name equality and the wildcard matcher share
 * that fold. The pattern function settles the special DOS endings first and leaves the rest to the
 * matcher.
 */
#include "platform/dos/dos_names.h"

#include <array>
#include <utility>

namespace ferrule::dos {

namespace {

// The small letters of code page 437 that have a capital in it.
constexpr std::pair<std::uint8_t, std::uint8_t> kAccentedCapitals[] = {
    {0x87, 0x80},  // ç Ç
    {0x81, 0x9A},  // ü Ü
    {0x82, 0x90},  // é É
    {0x84, 0x8E},  // ä Ä
    {0x86, 0x8F},  // å Å
    {0x91, 0x92},  // æ Æ
    {0x94, 0x99},  // ö Ö
    {0xA4, 0xA5},  // ñ Ñ
};

constexpr std::array<std::uint8_t, 256> make_upper_table() {
    std::array<std::uint8_t, 256> table{};
    for (int i = 0; i < 256; ++i) table[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    for (int c = 'a'; c <= 'z'; ++c)
        table[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c - 'a' + 'A');
    for (auto [small, capital] : kAccentedCapitals) table[small] = capital;
    return table;
}

constexpr std::array<std::uint8_t, 256> kUpper = make_upper_table();

// The casts matter where char is signed: byte 0x87 would otherwise be a negative index.
bool same_character(char a, char b) {
    return kUpper[static_cast<std::uint8_t>(a)] == kUpper[static_cast<std::uint8_t>(b)];
}

// "*" and "?" over the whole name, backtracking to the last "*" on a mismatch.
bool glob(std::string_view pattern, std::string_view name) {
    // `star` is the last "*" seen and `star_name` the first character it does not yet cover. For
    // "*.b" and "a.b.b", the first ".b" uses up the pattern too early, so the "*" is stretched
    // until the second one ends the name.
    std::size_t p = 0, n = 0;
    std::size_t star = std::string_view::npos, star_name = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            star_name = n;
        } else if (p < pattern.size() &&
                   (pattern[p] == '?' || same_character(pattern[p], name[n]))) {
            ++p;
            ++n;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            n = ++star_name;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    // The name is used up, so whatever remains of the pattern after its trailing "*"s would need
    // characters that are not there.
    return p == pattern.size();
}

}  // namespace

std::uint8_t upper_case(std::uint8_t byte) {
    return kUpper[byte];
}

bool same_name_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!same_character(a[i], b[i])) return false;
    return true;
}

bool matches_pattern(std::string_view pattern, std::string_view name) {
    if (pattern == "*.*" || pattern == "*") return true;
    if (pattern.empty()) return false;
    // A failure here is not final: "a.*" fails as "a" against "a.txt", then matches as a whole
    // pattern below.
    if (pattern.ends_with(".*") && glob(pattern.substr(0, pattern.size() - 2), name)) return true;
    if (pattern.back() == '.')
        return name.find('.') == std::string_view::npos &&
               glob(pattern.substr(0, pattern.size() - 1), name);
    return glob(pattern, name);
}

}  // namespace ferrule::dos
