/*
 * Builds directory trees for tests and works out, from the host's own directory calls, the lines a
 * report of them must show. A listing starts in listed_directories, which prepares a Lister and
 * raises the descriptor limit before the walk. Lister then recurses depth first and appends one
 * ListedDirectory per directory. When root asks for the unprivileged view, the same walk runs in a
 * forked child and its lines come back through a pipe, so both ways give the same kind of result.
 */
#include "tests/sizewalk/fixture_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iomanip>
#include <iterator>
#include <locale>
#include <set>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "platform/unique_fd.h"
#include "platform/write_fully.h"

namespace ferrule::sizewalk::test {

namespace fs = std::filesystem;

namespace {

struct ThousandsWithCommas : std::numpunct<char> {
    char do_thousands_sep() const override { return ','; }
    // The single byte 3 makes groups of three digits, and the last group size repeats, so 10000000
    // becomes 10,000,000.
    std::string do_grouping() const override { return "\3"; }
};

using Identity = std::pair<dev_t, ino_t>;

// Lists through open directories, one descriptor per level, so that no path grows past what
// the host can name.
struct Lister {
    std::set<Identity> not_walked;
    std::string path;  // the report's form with a trailing "\", one buffer for all levels
    std::vector<ListedDirectory> out;

    void list(int parent, const char* name) {
        // Kept as an index, since the recursion appends to `out` and may move its elements. The
        // line goes in before the directory is opened, which gives the pre-order and leaves both
        // figures at kNotGot on an early return.
        const std::size_t at = out.size();
        out.push_back({kNotGot, kNotGot, path.substr(0, path.size() - 1)});
        const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        DIR* stream = fd >= 0 ? ::fdopendir(fd) : nullptr;
        if (!stream) {
            if (fd >= 0) ::close(fd);
            return;
        }
        std::int64_t entries = 0;
        std::int64_t bytes = 0;
        bool examined = true;
        std::vector<std::string> subdirectories;
        // readdir returns null both at the end and on an error; only errno tells them apart. It is
        // cleared again after each entry because fstatat may have set it.
        errno = 0;
        while (const dirent* entry = ::readdir(stream)) {
            const std::string entry_name = entry->d_name;
            if (entry_name == "." || entry_name == "..") continue;
            ++entries;
            struct stat st {};
            if (::fstatat(::dirfd(stream), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
                // Directories, FIFOs and devices count as entries but add no bytes. A file with
                // two hard links in the tree is added once for each name.
                if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) bytes += st.st_size;
                if (S_ISDIR(st.st_mode) && !not_walked.count({st.st_dev, st.st_ino}))
                    subdirectories.push_back(entry_name);
            } else {
                examined = false;
                // Without a stat result only the entry type from readdir can still show a
                // subdirectory; it gets its own line even if it cannot be opened.
                if (entry->d_type == DT_DIR) subdirectories.push_back(entry_name);
            }
            errno = 0;
        }
        if (errno == 0) {
            out[at].entries = entries;
            out[at].bytes = examined ? bytes : kNotGot;
        } else {
            subdirectories.clear();
        }
        for (const std::string& sub : subdirectories) {
            const std::size_t length = path.size();
            // From "W:\" the entry "sub" gives "W:\sub\", whose line drops the last backslash; the
            // resize below restores "W:\" for the next sibling.
            path += sub + "\\";
            list(::dirfd(stream), sub.c_str());
            path.resize(length);
        }
        ::closedir(stream);
    }
};

// The listing made in a child that runs as the unprivileged user, sent back line by line.
std::vector<ListedDirectory> list_unprivileged(Lister& lister, const fs::path& root) {
    int ends[2];
    if (::pipe(ends) != 0) throw std::runtime_error("no pipe");
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ends[0]);
        // The user goes last: after setuid the process may no longer change its groups.
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(3);
        lister.list(AT_FDCWD, root.c_str());
        std::string text;
        for (const ListedDirectory& d : lister.out)
            text +=
                std::to_string(d.entries) + "\t" + std::to_string(d.bytes) + "\t" + d.path + "\n";
        ferrule::write_fully(ends[1], text);
        ::_exit(0);
    }
    ::close(ends[1]);
    std::string text;
    char buffer[65536];
    // Read to the end before waitpid, or a child with more text than the pipe holds would block
    // while the parent waits for it.
    for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    ::close(ends[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("the unprivileged listing failed");
    std::vector<ListedDirectory> out;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t tab1 = line.find('\t');
        const std::size_t tab2 = line.find('\t', tab1 + 1);
        // For "3\t120\tW:\A" the tabs are at 1 and 5, giving 3, 120 and "W:\A". A tab within the
        // path stays in it, as only the first two split the line.
        out.push_back({std::stoll(line.substr(0, tab1)),
                       std::stoll(line.substr(tab1 + 1, tab2 - tab1 - 1)), line.substr(tab2 + 1)});
    }
    return out;
}

}  // namespace

void make_directory(const fs::path& root, std::string_view relative) {
    fs::create_directories(root / relative);
}

void make_file(const fs::path& root, std::string_view relative, std::uintmax_t size) {
    const fs::path file = root / relative;
    fs::create_directories(file.parent_path());
    std::ofstream{file};
    fs::resize_file(file, size);
}

void make_chain(const fs::path& root, int depth, const std::function<std::string(int)>& name) {
    UniqueFd at(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (int level = 1; level <= depth && at; ++level) {
        const std::string own = name(level);
        if (::mkdirat(at.get(), own.c_str(), 0755) != 0) throw std::runtime_error("mkdirat " + own);
        // The next level is opened through the old descriptor before the assignment replaces it. A
        // failed open ends the loop and is reported after it.
        at = UniqueFd(::openat(at.get(), own.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    }
    if (!at) throw std::runtime_error("cannot make the chain");
}

std::vector<ListedDirectory> listed_directories(const fs::path& host_root, const std::string& drive,
                                                const ListingOptions& options) {
    Lister lister;
    for (const std::string& relative : options.not_walked) {
        struct stat st {};
        if (::lstat((host_root / relative).c_str(), &st) != 0)
            throw std::runtime_error("no " + relative);
        // Device and inode identify the directory however the walk reaches it.
        lister.not_walked.insert({st.st_dev, st.st_ino});
    }
    lister.path = drive + "\\";
    // Deep trees need a descriptor per level.
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    // The raised limit stays for the rest of the process, and a forked child inherits it.
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);
    if (options.unprivileged && ::geteuid() == 0) return list_unprivileged(lister, host_root);
    lister.list(AT_FDCWD, host_root.c_str());
    return lister.out;
}

std::string file_contents(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::string report_line(const ListedDirectory& directory) {
    std::ostringstream line;
    line << std::setw(4) << directory.entries << "  ";
    // Set only after the entries are written, so 1234 entries print without a comma while 3456
    // bytes print as "3,456", padded to 11. The locale owns the facet and deletes it.
    line.imbue(std::locale(line.getloc(), new ThousandsWithCommas));
    line << std::setw(11) << directory.bytes << "  " << directory.path;
    return line.str();
}

std::string describe(const ListedDirectory& directory) {
    return std::to_string(directory.entries) + " entries, " + std::to_string(directory.bytes) +
           " bytes, " + directory.path;
}

}  // namespace ferrule::sizewalk::test
