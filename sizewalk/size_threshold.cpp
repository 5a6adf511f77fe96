/*
 * Reads the SIZE from left to right: an optional "-", the digits, then a suffix that must account
 * for all the rest. The suffix is judged before the digits are added up, so malformed text is
 * reported as invalid even when its number is also too large.
 */
#include "sizewalk/size_threshold.h"

#include <cstddef>
#include <limits>

#include "platform/dos/host_names.h"

namespace ferrule::sizewalk {

namespace {

constexpr std::int64_t kLargest = std::numeric_limits<std::int64_t>::max();

// The power of 1024 or 1000 a suffix letter stands for: K is 1, E is 6; 0 for no suffix.
int suffix_power(char letter) {
    constexpr std::string_view kLetters = "KMGTPE";
    const char upper =
        letter >= 'a' && letter <= 'z' ? static_cast<char>(letter - 'a' + 'A') : letter;
    const std::size_t at = kLetters.find(upper);
    return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

// The multiplier of `suffix` ("", "K", "KB", "KiB" and so on), or 0 when it is none.
std::int64_t multiplier(std::string_view suffix) {
    if (suffix.empty()) return 1;
    const int power = suffix_power(suffix[0]);
    if (power == 0) return 0;
    const std::string_view rest = suffix.substr(1);
    std::int64_t base = 0;
    // Only the first letter may be in either case: "kB" gives 1000 and "kiB" 1024, while "KIB" and
    // "kb" are refused.
    if (rest.empty() || rest == "iB")
        base = 1024;
    else if (rest == "B")
        base = 1000;
    else
        return 0;
    std::int64_t result = 1;
    for (int i = 0; i < power; ++i) result *= base;  // 1024^6 still fits in 63 bits
    return result;
}

std::string quoted(std::string_view text) {
    std::string shown = "'";
    dos::append_whole_name(shown, text);
    return shown + "'";
}

}  // namespace

ThresholdText read_threshold(std::string_view text) {
    ThresholdText read;
    const std::string invalid = "invalid --threshold argument " + quoted(text);
    std::string_view rest = text;
    read.threshold.at_most = rest.starts_with('-');
    if (read.threshold.at_most) rest.remove_prefix(1);
    std::size_t digits = 0;
    while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
    const std::int64_t times = multiplier(rest.substr(digits));
    if (digits == 0 || times == 0) {
        read.error = invalid;
        return read;
    }
    std::int64_t value = 0;
    for (const char digit : rest.substr(0, digits)) {
        const int d = digit - '0';
        // Tested before the step, as signed overflow is undefined: after 922337203685477580 a 7
        // just reaches the limit and an 8 is refused.
        if (value > (kLargest - d) / 10) {
            read.error = "--threshold argument " + quoted(text) + " too large";
            return read;
        }
        value = value * 10 + d;
    }
    // Dividing keeps the test itself from overflowing: for E the quotient is 7, so "8E", which is
    // 2^63, is refused.
    if (value > kLargest / times) {
        read.error = "--threshold argument " + quoted(text) + " too large";
        return read;
    }
    read.threshold.bytes = value * times;
    // Tests the product, so "-0K" is refused like "-0"; a plain "0" passes.
    if (read.threshold.at_most && read.threshold.bytes == 0) read.error = invalid;
    return read;
}

}  // namespace ferrule::sizewalk
