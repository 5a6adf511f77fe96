#pragma once
// Drive letters on Linux. FERRULE_DRIVE_<letter> names the host directory of a drive; C: is
// "/" unless set otherwise, A: and B: are floppy drives without a disk, every other letter
// has no drive unless set.

#include <optional>
#include <string>
#include <string_view>

#include "platform/runtime_error.h"

namespace ferrule {

// The host directory of drive `letter` (A to Z, either case), or nullopt when there is no
// drive or its directory cannot be read.
std::optional<std::string> drive_directory(char letter);

// The drive whose directory holds the working directory (the longest such wins), else C.
char current_drive();

// The current directory of `drive` ("" for the current drive): its letter, ":", "\" and the
// path with "\" separators, e.g. "C:\HOME\ANN". A run-time error when it cannot be given.
std::string current_directory(std::string_view drive = "", const Place& at = Place::current());

// The host path a DOS path names (drive optional; relative to the drive's current directory
// without a leading "\"), each component matched exactly first and then ignoring case; nullopt
// when the drive is missing or a component does not exist.
std::optional<std::string> host_path(std::string_view dos_path);

}  // namespace ferrule
