#pragma once
// A count of the work a program has asked of the platform (screen output, directory
// searches, key reads that gave a key). A key poll that follows no work since its last
// empty answer may block briefly, so a program that polls in a loop costs no CPU, while a
// poll between two pieces of work still answers at once.

#include <cstdint>

namespace ferrule {

void note_activity() noexcept;
std::uint64_t activity_count() noexcept;

}  // namespace ferrule
