/*
 * Reports the block size of the host file system behind a DOS drive, clamped to fixed bounds, or 0
 * when the drive cannot be resolved or queried.
 */
#include "platform/dos/disk_free_space.h"

#include <sys/statvfs.h>

#include <algorithm>

#include "platform/dos/drives.h"

namespace ferrule::dos {

namespace {

constexpr std::int64_t kSmallestSector = 512;
constexpr std::int64_t kLargestSector = 32768;
constexpr int kDriveCount = 26;

}  // namespace

std::int64_t bytes_per_sector(int drive_number) {
    if (drive_number < 0 || drive_number > kDriveCount) return 0;
    // 0 means the current drive; 3 gives 'A' + 2, drive C.
    const char letter =
        drive_number == 0 ? current_drive() : static_cast<char>('A' + drive_number - 1);
    const auto directory = drive_directory(letter);
    struct statvfs fs {};
    if (!directory || ::statvfs(directory->c_str(), &fs) != 0) return 0;
    const auto block = static_cast<std::int64_t>(fs.f_frsize != 0 ? fs.f_frsize : fs.f_bsize);
    // A 4096-byte block passes unchanged and a 1 MiB one becomes 32768, so success never yields 0.
    return std::clamp(block, kSmallestSector, kLargestSector);
}

}  // namespace ferrule::dos
