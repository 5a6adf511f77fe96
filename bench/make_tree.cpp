/*
 * Builds directory trees of a fixed shape for benchmarks to walk: a three-level tree with files at
 * the bottom, a single deep chain, and one flat directory of empty files. Names and sizes come
 * from counters alone, so equal arguments give equal trees. Failures end the work at once and
 * leave what was already made in place; make_flat returns them as an error code, the other
 * builders throw.
 */
#include "bench/make_tree.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <system_error>

#include "platform/unique_fd.h"

namespace ferrule::bench {

namespace {

void make_file(const std::filesystem::path& path, long size) {
    // O_EXCL turns a file left from an earlier run into an error instead of reusing it.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), path.string());
    // Sets the length without writing any data; a new file is already empty, so size 0 needs no
    // call.
    const bool ok = size == 0 || ::ftruncate(fd, size) == 0;
    ::close(fd);
    if (!ok) throw std::system_error(errno, std::generic_category(), path.string());
}

std::string name(const char* prefix, int n) {
    return prefix + std::to_string(n);
}

}  // namespace

long make_tree(const std::filesystem::path& root, const TreeShape& shape) {
    std::filesystem::create_directory(root);
    long entries = 0, file_number = 0;
    for (int a = 0; a < shape.top; ++a) {
        const auto top = root / name("TOP", a);
        std::filesystem::create_directory(top);
        ++entries;
        for (int b = 0; b < shape.middle; ++b) {
            const auto middle = top / name("Mid", b);
            std::filesystem::create_directory(middle);
            ++entries;
            for (int c = 0; c < shape.leaves; ++c) {
                const auto leaf = middle / name("leaf", c);
                std::filesystem::create_directory(leaf);
                ++entries;
                // file_number runs on across leaves while f restarts in each, so equally named
                // files can differ in size.
                for (int f = 0; f < shape.files; ++f, ++file_number, ++entries) {
                    // With sized_every 10, file 0 gets 1 byte, file 10 gets 11 and file 4100 gets
                    // 5; sized_every must not be 0.
                    const long size =
                        file_number % shape.sized_every == 0 ? 1 + file_number % 4096 : 0;
                    make_file(leaf / name("file", f), size);
                }
            }
        }
    }
    return entries;
}

long make_chain(const std::filesystem::path& root, int depth, int name_length) {
    std::filesystem::create_directory(root);
    int at = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int level = 1; level <= depth && at >= 0; ++level) {
        const std::string number = std::to_string(level);
        // Length 5 at level 12 gives "nnd12". The clamp at 0 keeps a negative count from becoming
        // a huge size_t; length 1 at level 12 thus gives the longer "d12".
        const std::string own =
            std::string(static_cast<std::size_t>(
                            std::max(0, name_length - 1 - static_cast<int>(number.size()))),
                        'n') +
            "d" + number;
        if (::mkdirat(at, own.c_str(), 0755) != 0) {
            ::close(at);
            throw std::system_error(errno, std::generic_category(), own);
        }
        // The child is opened before its parent is closed, so at most two of these descriptors are
        // open at any depth.
        const int next = ::openat(at, own.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(at);
        at = next;
    }
    // A failed open of the root or of a level ends the loop with a negative descriptor and arrives
    // here.
    if (at < 0) throw std::system_error(errno, std::generic_category(), "chain");
    ::close(at);
    return depth;
}

std::error_code make_flat(const std::filesystem::path& root, long count) {
    std::error_code ec;
    std::filesystem::create_directory(root, ec);
    if (ec) return ec;
    // Relative to the open directory, so that millions of files cost a create and a close
    // each, not a walk of the whole path too.
    const UniqueFd at(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!at) return {errno, std::generic_category()};
    char file[32];
    for (long i = 0; i < count; ++i) {
        std::snprintf(file, sizeof file, "f%07ld", i);
        const int fd = ::openat(at.get(), file, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        // Stops at the first file that cannot be made, including one that already exists.
        if (fd < 0) return {errno, std::generic_category()};
        ::close(fd);
    }
    return {};
}

long make_wide(const std::filesystem::path& root, long count) {
    if (const std::error_code ec = make_flat(root, count))
        throw std::system_error(ec, root.string());
    return count;
}

}  // namespace ferrule::bench
