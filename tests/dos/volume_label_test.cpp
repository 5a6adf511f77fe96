/*
 * Checks the steps from a device number to a volume label as a directory search shows it: finding
 * the by-label link that leads to the device, undoing the escapes in the link's name, and cutting
 * the label to 8 and 3 characters. The first two meet in label_of_device, whose result is already
 * decoded; the short form is tested on its own.
 */
#include "platform/dos/volume_label.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <optional>
#include <string>

#include "tests/support/temp_tree.h"

namespace ferrule::dos {
namespace {

struct EscapeCase {
    std::string by_label;
    std::string label;
};

TEST(DecodeLabelEscapes, GivesBackTheBytesTheDeviceNamesEscape) {
    // A backslash, an x and two hex digits of either case become one byte, so \x20 turns into a
    // blank. Anything less, such as \x2 at the end, stays as written.
    const EscapeCase cases[] = {
        {"HARD\\x20DISK", "HARD DISK"},
        {"A\\x2fB", "A/B"},
        {"\\xc3\\xa9t\\xC3\\xA9", "\xC3\xA9t\xC3\xA9"},
        {"NO\\xZZ", "NO\\xZZ"},  // not an escape
        {"CUT\\x2", "CUT\\x2"},
        {"PLAIN", "PLAIN"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decode_label_escapes(c.by_label), c.label) << "by-label name " << c.by_label;
}

struct ShortFormCase {
    std::string label;
    std::string search_gives;
};

TEST(LabelInShortForm, ADotBeforeTheNinthCharacter) {
    // A label of up to 8 characters gets no dot. From "ABCDEFGHIJKLMN" the first 8 and the next 3
    // are kept, and "LMN" is dropped.
    const ShortFormCase cases[] = {
        {"HARDDISK123", "HARDDISK.123"},
        {"HARDDISK", "HARDDISK"},
        {"HARDDISK1", "HARDDISK.1"},
        {"ABCDEFGHIJKLMN", "ABCDEFGH.IJK"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(label_in_short_form(c.label), c.search_gives) << "label " << c.label;
}

// A stand-in for /dev/disk/by-label: links named by label to device nodes.
TEST(LabelOfDevice, FollowsTheLinkThatLeadsToTheDevice) {
    test::TempTree tree;
    tree.add_directory("dev");
    tree.add_directory("by-label");
    const dev_t wanted = makedev(254, 7);
    const dev_t other = makedev(254, 8);
    // The nodes need no driver behind them, since only their device numbers are compared, but
    // making them usually needs privileges.
    if (::mknod(tree.path("dev/wanted").c_str(), S_IFBLK | 0600, wanted) != 0 ||
        ::mknod(tree.path("dev/other").c_str(), S_IFBLK | 0600, other) != 0)
        GTEST_SKIP() << "cannot make device nodes here";
    tree.add_symlink("by-label/OTHER", "../dev/other");
    tree.add_symlink("by-label/MY\\x20DISK", "../dev/wanted");
    // An entry that is no link to a device must be passed over without ending the search.
    tree.add_file("by-label/PLAIN");

    EXPECT_EQ(label_of_device(wanted, tree.path("by-label")), "MY DISK");
    EXPECT_EQ(label_of_device(other, tree.path("by-label")), "OTHER");
    EXPECT_EQ(label_of_device(makedev(254, 9), tree.path("by-label")), std::nullopt);
    EXPECT_EQ(label_of_device(wanted, tree.path("nothing")), std::nullopt);
}

}  // namespace
}  // namespace ferrule::dos
