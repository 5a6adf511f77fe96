#pragma once

#include <cstdint>

namespace ferrule {

// Bytes per sector of drive `drive_number` (0 the current drive, 1 A, 2 B, ...), or 0 when
// the drive cannot be reported on.
std::int64_t bytes_per_sector(int drive_number);

}  // namespace ferrule
