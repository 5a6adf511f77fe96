#pragma once
// Readers of the directory search's current record: where it is, the attribute and size of
// the entry the last search gave, and how much of its directory the last find_first read.

#include <cstdint>

#include "platform/dos/dir_search.h"

namespace ferrule::sizewalk::disk {

// The current search record, to copy before a nested search and assign back after it.
dos::SearchRecord& transfer_area_address();

// The whole attribute byte (0-255) of the entry found last.
int entry_attribute();

// The size in bytes of the entry found last (0 for a subdirectory).
std::int64_t entry_size();

// What the last find_first could read of the directory it searched.
dos::DirectoryRead directory_read();

}  // namespace ferrule::sizewalk::disk
