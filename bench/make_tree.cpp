#include "bench/make_tree.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <system_error>

namespace ferrule::bench {

namespace {

void make_file(const std::filesystem::path& path, long size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), path.string());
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
                for (int f = 0; f < shape.files; ++f, ++file_number, ++entries) {
                    const long size =
                        file_number % shape.sized_every == 0 ? 1 + file_number % 4096 : 0;
                    make_file(leaf / name("file", f), size);
                }
            }
        }
    }
    return entries;
}

}  // namespace ferrule::bench
