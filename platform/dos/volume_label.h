#pragma once
// Volume labels of drives: FERRULE_LABEL_<letter> when set (set but empty: no label), else
// the label of the file system that holds the drive's directory, as /dev/disk/by-label
// names it, else none.

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace ferrule::dos {

// The label of drive `letter` in the form the directory search gives it (at most 11
// characters, a dot before the ninth), or "" when the drive has none or does not exist.
std::string volume_label(char letter);

// The label that `by_label_directory` gives the block device `device` (the file system's
// st_dev), escapes decoded; nullopt when none of its links leads to that device.
std::optional<std::string> label_of_device(dev_t device, const std::string& by_label_directory);

// A by-label name with its "\xHH" escapes turned back into bytes.
std::string decode_label_escapes(std::string_view name);

// A label of code page 437 text cut to 11 characters and given in 8.3 form:
// "HARDDISK123" is "HARDDISK.123".
std::string label_in_short_form(std::string_view label);

}  // namespace ferrule::dos
