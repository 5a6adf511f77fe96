/*
 * Turns a directory's counts into the text before its path, in columns or separated by tabs,
 * decides whether a line is shown and sums lines into a total. Each figure has its own known flag,
 * so a figure that was not got is marked or left out of the sum.
 */
#include "sizewalk/directory_line.h"

#include <string_view>

#include "sizewalk/number_format.h"

namespace ferrule::sizewalk {

namespace {

constexpr std::string_view kSeparator = "  ";

}  // namespace

std::string directory_figures(const DirectoryCount& count) {
    std::string figures = count.entries_known ? format_number(count.entries, kEntriesFormat)
                                              : format_unknown(kEntriesFormat);
    figures += kSeparator;
    figures +=
        count.bytes_known ? format_number(count.bytes, kBytesFormat) : format_unknown(kBytesFormat);
    figures += kSeparator;
    return figures;
}

std::string tab_separated_figures(const DirectoryCount& count) {
    std::string figures = count.entries_known ? std::to_string(count.entries) : "?";
    figures += '\t';
    figures += count.bytes_known ? std::to_string(count.bytes) : "?";
    figures += '\t';
    return figures;
}

bool passes_threshold(const DirectoryCount& count, const std::optional<SizeThreshold>& threshold) {
    if (!threshold || !count.bytes_known) return true;
    // With a threshold of 1000 bytes, a count of 1000 passes either way; 1001 fails under at_most,
    // 999 without it.
    return threshold->at_most ? count.bytes <= threshold->bytes : count.bytes >= threshold->bytes;
}

void add_to_total(DirectoryCount& total, const DirectoryCount& count) {
    if (count.entries_known) total.entries += count.entries;
    if (count.bytes_known) total.bytes += count.bytes;
}

}  // namespace ferrule::sizewalk
