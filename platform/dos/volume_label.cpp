/*
 * Finds a drive's label and shapes it for the directory search. An environment variable wins;
 * otherwise the device number of the drive's directory is compared with the block devices the
 * by-label links lead to, and the matching link's name is decoded. The cut to short form comes
 * last, after display_name, because it counts bytes.
 */
#include "platform/dos/volume_label.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <optional>

#include "platform/dos/dir_handle.h"
#include "platform/dos/drives.h"
#include "platform/dos/host_names.h"

namespace ferrule::dos {

namespace {

constexpr std::string_view kLabelDirectory = "/dev/disk/by-label";
constexpr std::size_t kLabelLength = 11;
constexpr std::size_t kNameLength = 8;

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The letter must already be upper case, since it becomes part of a case-sensitive variable name.
std::optional<std::string> host_label(char letter) {
    const std::string variable = std::string("FERRULE_LABEL_") + letter;
    if (const char* value = std::getenv(variable.c_str())) return std::string(value);
    const auto directory = drive_directory(letter);
    struct stat st {};
    if (!directory || ::stat(directory->c_str(), &st) != 0) return std::nullopt;
    return label_of_device(st.st_dev, std::string(kLabelDirectory));
}

}  // namespace

std::optional<std::string> label_of_device(dev_t device, const std::string& by_label_directory) {
    DirHandle handle(::opendir(by_label_directory.c_str()));
    if (!handle) return std::nullopt;
    while (const dirent* entry = ::readdir(handle.get())) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        const std::string link = by_label_directory + '/' + entry->d_name;
        struct stat st {};
        // stat follows the link to the device node, whose own number is st_rdev; its st_dev would
        // name the file system holding the node.
        if (::stat(link.c_str(), &st) == 0 && S_ISBLK(st.st_mode) && st.st_rdev == device)
            return decode_label_escapes(name);
    }
    return std::nullopt;
}

std::string decode_label_escapes(std::string_view name) {
    std::string decoded;
    for (std::size_t i = 0; i < name.size(); ++i) {
        // Both digits must lie inside the name; a malformed escape is copied through as it stands.
        // "\x20" gives 2 * 16 + 0 = 32, a space, and i += 3 with the loop's ++i passes its four
        // characters.
        if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x') {
            const int high = hex_value(name[i + 2]);
            const int low = hex_value(name[i + 3]);
            if (high >= 0 && low >= 0) {
                decoded += static_cast<char>(high * 16 + low);
                i += 3;
                continue;
            }
        }
        decoded += name[i];
    }
    return decoded;
}

std::string label_in_short_form(std::string_view label) {
    label = label.substr(0, kLabelLength);
    if (label.size() <= kNameLength) return std::string(label);
    return std::string(label.substr(0, kNameLength)) + '.' + std::string(label.substr(kNameLength));
}

std::string volume_label(char letter) {
    // Clearing bit 0x20 turns 'c' (0x63) into 'C' (0x43) and leaves upper case alone.
    letter = static_cast<char>(letter & ~0x20);
    if (!drive_directory(letter)) return "";
    const auto label = host_label(letter);
    if (!label) return "";
    return label_in_short_form(display_name(*label));
}

}  // namespace ferrule::dos
