#pragma once
// Drive letters on Linux. FERRULE_DRIVE_<letter> names the host directory of a drive; C: is
// "/" unless set otherwise, A: and B: are floppy drives without a disk, every other letter
// has no drive unless set. A variable that is set but empty takes the drive away.

#include <optional>
#include <string>
#include <string_view>

#include "platform/runtime_error.h"

namespace ferrule::dos {

// What drive `letter` (A to Z) is set to: FERRULE_DRIVE_<letter>, or "/" for C: when that is
// not set; nullopt when the drive is not set up (unset, or set but empty).
std::optional<std::string> drive_setting(char letter);

// The host directory of drive `letter` (A to Z, either case), symbolic links resolved, or
// nullopt when there is no drive or its directory cannot be read.
std::optional<std::string> drive_directory(char letter);

// The part of the host working directory below `root` (a resolved directory): "" when it is
// `root` itself, "home/ann" for /home/ann below "/"; nullopt when `root` does not hold it.
std::optional<std::string> working_directory_below(const std::string& root);

struct HeldDirectory {
    char drive = 'C';
    std::string below;  // the part below the drive's directory, "" for the directory itself
};

// The drive whose directory holds `host_directory` (an absolute path, symbolic links resolved),
// the longest such directory winning; nullopt when no drive holds it.
std::optional<HeldDirectory> drive_holding(const std::string& host_directory);

// The drive whose directory holds the working directory (the longest such wins), else C.
char current_drive();

// The current directory of `drive` ("" for the current drive; "d" and "D:" alike): its letter,
// ":", "\" and the path with "\" separators, e.g. "C:\home\ann". A drive's current directory
// is the working directory when the drive's directory holds it, else its root. Run-time error
// 5 when there is no such drive or it cannot be read.
std::string current_directory(std::string_view drive = "", const Place& at = Place::current());

// The host path a DOS path names (drive optional; relative to the drive's current directory
// without a leading "\"), each component matched exactly first and then ignoring case; nullopt
// when the drive is missing or a component does not exist. "." stays and ".." goes up, never
// above the drive's directory; symbolic links are not followed on the way.
std::optional<std::string> host_path(std::string_view dos_path);

}  // namespace ferrule::dos
