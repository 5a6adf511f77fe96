#pragma once
// The SIZE of --threshold as du reads it: digits, "-" before them for "at most", and a
// suffix for a power of 1024 (K, M, G, T, P, E, also KiB and so on) or of 1000 (KB, MB...).

#include <cstdint>
#include <string>
#include <string_view>

namespace ferrule::sizewalk {

struct SizeThreshold {
    std::int64_t bytes = 0;
    bool at_most = false;  // from a negative SIZE: directories of at most `bytes`
};

struct ThresholdText {
    SizeThreshold threshold;
    // Why the text is no SIZE, for a usage error, such as "invalid --threshold argument
    // '1x'"; "" when it is one.
    std::string error;
};

// As du, "-0" is refused, since no directory has fewer than 0 bytes; so is a SIZE beyond
// 64 bits.
ThresholdText read_threshold(std::string_view text);

}  // namespace ferrule::sizewalk
