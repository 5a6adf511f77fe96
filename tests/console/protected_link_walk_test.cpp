// Paths walked under the rule of protected symbolic links: a link in a sticky directory that
// anyone may write to is followed only when it is the user's own or the directory owner's,
// wherever in the path it stands, and everywhere else the walk ends where the kernel's own
// walk ends.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/protected_link_walk.h"
#include "tests/support/temp_tree.h"

namespace ferrule {
namespace {

constexpr uid_t kNobody = 65534;
constexpr int kWriteOut = O_WRONLY | O_CREAT | O_TRUNC;

std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

enum class Where { last, on_the_way };

struct LinkCase {
    const char* name;
    mode_t shared_mode;  // the mode of the directory that holds the link
    uid_t shared_owner;
    uid_t link_owner;
    Where where;  // the link names the file itself, or a directory the path goes through
    bool followed;
};

// The user's own file, kept to itself in a directory of its own, and a link to it (or to its
// directory) in a shared directory; the path opened for writing as an output file is.
TEST(ProtectedLinkWalk, ALinkInASharedStickyDirectoryIsFollowedOnlyWhenNoOtherUserMadeIt) {
    if (::geteuid() != 0) GTEST_SKIP() << "links of another user can only be made as root";
    const LinkCase cases[] = {
        {"another user's link as the last component", 01777, 0, kNobody, Where::last, false},
        {"another user's link on the way", 01777, 0, kNobody, Where::on_the_way, false},
        {"the user's own link as the last component", 01777, kNobody, 0, Where::last, true},
        {"the user's own link on the way", 01777, kNobody, 0, Where::on_the_way, true},
        {"the directory owner's link, last", 01777, kNobody, kNobody, Where::last, true},
        {"the directory owner's link, on the way", 01777, kNobody, kNobody, Where::on_the_way,
         true},
        {"another user's link where not everyone may write", 01775, 0, kNobody, Where::on_the_way,
         true},
        {"another user's link in a directory that is not sticky", 0777, 0, kNobody,
         Where::on_the_way, true},
    };
    const std::string secret = "kept to itself\n";
    for (const LinkCase& c : cases) {
        test::TempTree place;
        place.add_directory("own", 0700);
        place.add_file("own/file", secret, 0600);
        place.add_directory("shared");
        ASSERT_EQ(::chmod(place.path("shared").c_str(), c.shared_mode), 0);
        ASSERT_EQ(::chown(place.path("shared").c_str(), c.shared_owner, c.shared_owner), 0);
        const bool last = c.where == Where::last;
        place.add_symlink("shared/link", place.path(last ? "own/file" : "own"));
        ASSERT_EQ(::lchown(place.path("shared/link").c_str(), c.link_owner, c.link_owner), 0);

        const std::string path = place.path(last ? "shared/link" : "shared/link/file");
        const OpenedFile file = open_without_planted_links(path, kWriteOut, 0666);
        if (c.followed) {
            EXPECT_TRUE(file.fd) << c.name << ": " << std::strerror(file.error);
            EXPECT_EQ(file.refusal, "") << c.name;
            EXPECT_EQ(contents(place.path("own/file")), "") << c.name << ": emptied";
            continue;
        }
        EXPECT_FALSE(file.fd) << c.name;
        EXPECT_EQ(file.refusal, kPlantedLink) << c.name;
        EXPECT_EQ(contents(place.path("own/file")), secret) << c.name;
    }
}

// A link of the user's own that leads through one that another user planted is refused too:
// every link of the path is held to the rule, not only the one that was named.
TEST(ProtectedLinkWalk, ALinkLeadingThroughAPlantedOneIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "links of another user can only be made as root";
    test::TempTree place;
    place.add_directory("own", 0700);
    place.add_directory("shared");
    ASSERT_EQ(::chmod(place.path("shared").c_str(), 01777), 0);
    place.add_symlink("shared/planted", place.path("own"));
    ASSERT_EQ(::lchown(place.path("shared/planted").c_str(), kNobody, kNobody), 0);
    place.add_symlink("mine", "shared/planted/made");

    const OpenedFile file = open_without_planted_links(place.path("mine"), kWriteOut, 0666);
    EXPECT_FALSE(file.fd);
    EXPECT_EQ(file.refusal, kPlantedLink);
    EXPECT_EQ(::access(place.path("own/made").c_str(), F_OK), -1) << "the file was made";
}

struct KernelCase {
    const char* path;  // below the tree
    int flags;
};

// Where no directory is shared, the walk ends as open(2) ends: the same file opened, or the
// same error, through relative and absolute links, "..", "." and trailing slashes.
TEST(ProtectedLinkWalk, ElsewhereEndsAsTheKernelsWalkEnds) {
    test::TempTree tree;
    tree.add_directory("d");
    tree.add_directory("d/e");
    tree.add_file("d/e/file", "x");
    tree.add_symlink("relative", "d/./e/../e/file");
    tree.add_symlink("absolute", tree.path("d/e"));
    tree.add_symlink("d/up", "..");
    tree.add_symlink("loop", "loop");
    tree.add_symlink("dangling", "d/e/new");
    tree.add_symlink("empty-dir-link", "d/e/");
    const KernelCase cases[] = {
        {"d/e/file", O_RDONLY},
        {"relative", O_RDONLY},
        {"absolute/file", O_RDONLY},
        {"d/up/d/up/relative", O_RDONLY},
        {"d/e/file/", O_RDONLY},
        {"d/e/missing/file", O_RDONLY},
        {"d/e/file/x", O_RDONLY},
        {"d/e/", O_WRONLY},
        {"empty-dir-link", O_WRONLY},
        {"loop", O_RDONLY},
        {"loop/x", O_RDONLY},
        {"d/e/missing", O_RDONLY},
        {"dangling", O_WRONLY | O_CREAT},
        {"d//e///file", O_RDONLY},
        {"", O_RDONLY},
    };
    for (const KernelCase& c : cases) {
        const std::string path = *c.path ? tree.path(c.path) : "";
        // The walk first: a file it makes is then the one the kernel opens.
        const OpenedFile walked = open_without_planted_links(path, c.flags, 0666);
        const int walk_error = walked.fd ? 0 : walked.error;
        const UniqueFd kernel(::open(path.c_str(), c.flags | O_CLOEXEC, 0666));
        const int kernel_error = kernel ? 0 : errno;
        EXPECT_EQ(walked.refusal, "") << c.path;
        EXPECT_EQ(walk_error, kernel_error) << c.path << ": " << std::strerror(walk_error)
                                            << ", not " << std::strerror(kernel_error);
        struct stat kernel_file {};
        struct stat walked_file {};
        if (kernel) {
            ASSERT_EQ(::fstat(kernel.get(), &kernel_file), 0);
        }
        if (walked.fd) {
            ASSERT_EQ(::fstat(walked.fd.get(), &walked_file), 0);
        }
        EXPECT_EQ(walked_file.st_ino, kernel_file.st_ino) << c.path;
    }
}

// A relative path is walked from the working directory.
TEST(ProtectedLinkWalk, ARelativePathStartsAtTheWorkingDirectory) {
    test::TempTree tree;
    tree.add_directory("d");
    tree.add_file("d/file", "here");
    const UniqueFd before(::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(before);
    ASSERT_EQ(::chdir(tree.path("d").c_str()), 0);
    const OpenedFile file = open_without_planted_links("file", O_RDONLY, 0);
    const OpenedFile up = open_without_planted_links("../d/file", O_RDONLY, 0);
    ASSERT_EQ(::fchdir(before.get()), 0);
    char got[4] = {};
    ASSERT_TRUE(file.fd);
    EXPECT_EQ(::read(file.fd.get(), got, sizeof got), 4);
    EXPECT_EQ(std::string(got, sizeof got), "here");
    EXPECT_TRUE(up.fd);
}

}  // namespace
}  // namespace ferrule
