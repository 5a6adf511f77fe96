#pragma once

#include <cstdint>

namespace ferrule::dos {

// Bytes per sector of drive `drive_number` (0 the current drive, 1 A, 2 B, ...), or 0 when
// the drive cannot be reported on. The host's fundamental block size of the file system
// that holds the drive's directory, kept within 512 to 32768 as a DOS sector size is.
std::int64_t bytes_per_sector(int drive_number);

}  // namespace ferrule::dos
