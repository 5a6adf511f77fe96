/*
 * Right-aligns integers in a field as wide as the picture string is long, whatever its characters
 * other than commas.
 */
#include "sizewalk/number_format.h"

#include <string>

namespace ferrule::sizewalk {

namespace {

std::string grouped(const std::string& digits) {
    std::string text;
    text.reserve(digits.size() + digits.size() / 3);
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // The digits still to come decide, so 1234567 gets commas before 2 and 5.
        if (i > 0 && (digits.size() - i) % 3 == 0) text += ',';
        text += digits[i];
    }
    return text;
}

}  // namespace

std::string format_number(std::int64_t value, std::string_view format) {
    // The magnitude as unsigned, so that the most negative value has digits too.
    const std::uint64_t magnitude =
        value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    std::string digits = std::to_string(magnitude);
    if (format.find(',') != std::string_view::npos) digits = grouped(digits);
    // Grouping has to come first, as it would turn -123 into "-,123"; the sign then counts in the
    // width, so -1234 in "####" gives "%-1234".
    if (value < 0) digits.insert(0, 1, '-');
    if (digits.size() > format.size()) return "%" + digits;
    return std::string(format.size() - digits.size(), ' ') + digits;
}

std::string format_unknown(std::string_view format) {
    return std::string(format.size() > 1 ? format.size() - 1 : 0, ' ') + "?";
}

}  // namespace ferrule::sizewalk
