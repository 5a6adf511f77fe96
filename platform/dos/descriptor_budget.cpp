#include "platform/dos/descriptor_budget.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <string_view>
#include <vector>

#include "platform/unique_fd.h"

namespace ferrule::dos {

namespace {

// Counts the descriptors listed in /proc/self/fd (the one it is read through taken off);
// false when it cannot be read, as in a sandbox without /proc.
bool count_listed(DescriptorBudget& budget) {
    const UniqueFd dir(::open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir) return false;
    std::vector<char> buffer(4096);
    std::size_t open = 0;
    std::size_t highest = 0;
    for (;;) {
        const long got = ::getdents64(dir.get(), buffer.data(), buffer.size());
        if (got < 0) return false;
        if (got == 0) break;
        for (long at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer.data() + at);
            at += entry->d_reclen;
            const std::string_view name = entry->d_name;
            std::size_t fd = 0;
            if (std::from_chars(name.data(), name.data() + name.size(), fd).ec != std::errc() ||
                fd == static_cast<std::size_t>(dir.get()))
                continue;
            ++open;
            highest = std::max(highest, fd + 1);
        }
    }
    budget.open = open;
    budget.highest = highest;
    return true;
}

// Without /proc, each descriptor below the limit is asked.
void count_asked(DescriptorBudget& budget) {
    for (std::size_t fd = 0; fd < budget.limit; ++fd)
        if (::fcntl(static_cast<int>(fd), F_GETFD) >= 0) {
            ++budget.open;
            budget.highest = fd + 1;
        }
}

}  // namespace

DescriptorBudget measure_descriptors() {
    DescriptorBudget budget;
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) != 0) return budget;
    budget.limit = files.rlim_cur == RLIM_INFINITY
                       ? kCounted
                       : static_cast<std::size_t>(std::min<rlim_t>(files.rlim_cur, kCounted));
    if (!count_listed(budget)) count_asked(budget);
    return budget;
}

void grow_descriptor_table(std::size_t count) {
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) != 0 || count == 0) return;
    if (files.rlim_cur != RLIM_INFINITY) count = std::min<std::size_t>(count, files.rlim_cur);
    // A descriptor is duplicated to the last place wanted, and closed again: the table stays
    // as large as that.
    const UniqueFd any(::open("/", O_PATH | O_CLOEXEC));
    if (!any) return;
    const UniqueFd last(::fcntl(any.get(), F_DUPFD_CLOEXEC, static_cast<int>(count - 1)));
}

}  // namespace ferrule::dos
