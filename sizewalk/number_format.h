#pragma once
// Numbers written through a picture of "#" digit places, such as "####" or "###,###,###".

#include <cstdint>
#include <string>
#include <string_view>

namespace ferrule::sizewalk {

// `value` right-aligned in as many columns as `format` has characters; a comma anywhere in
// the format puts commas between groups of three digits. A value too wide for its field is
// written in full, commas included, after one "%".
std::string format_number(std::int64_t value, std::string_view format);

// A figure that could not be got: "?" right-aligned in the field of `format`.
std::string format_unknown(std::string_view format);

}  // namespace ferrule::sizewalk
