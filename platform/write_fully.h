#pragma once
// Writing all of some bytes to a descriptor.

#include <string_view>

namespace ferrule {

// Writes all of `bytes` to `fd`, waiting while a non-blocking descriptor is full. Gives 0, or
// the errno of the write that failed (ENOSPC for one that took nothing and gave no reason).
// Async-signal-safe, so the emergency restore of the terminal can use it.
int write_fully(int fd, std::string_view bytes) noexcept;

}  // namespace ferrule
