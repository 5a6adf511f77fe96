#include "sizewalk/directory_line.h"

#include "sizewalk/number_format.h"

namespace ferrule::sizewalk {

namespace {

constexpr std::string_view kSeparator = "  ";

}  // namespace

std::string directory_figures(const DirectoryCount& count) {
    std::string figures = format_number(count.entries, kEntriesFormat);
    figures += kSeparator;
    figures += format_number(count.bytes, kBytesFormat);
    figures += kSeparator;
    return figures;
}

}  // namespace ferrule::sizewalk
