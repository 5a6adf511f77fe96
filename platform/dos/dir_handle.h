#pragma once
// An open host directory stream, closed when its owner goes.

#include <dirent.h>

#include <memory>

namespace ferrule::dos {

struct DirCloser {
    void operator()(DIR* d) const { ::closedir(d); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

}  // namespace ferrule::dos
