/*
 * Settles how many readers a walk gets and splits the free descriptors among them. The count comes
 * from the environment or, failing that, from the CPU affinity mask and the file system's statfs
 * type. share_readers makes no system calls itself, so its result depends on its arguments alone.
 */
#include "platform/dos/reader_count.h"

#include <sched.h>
#include <sys/vfs.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace ferrule::dos {

namespace {

// The statfs types of file systems whose requests cross a network, or go to a process.
constexpr std::uint32_t kNetworkFileSystems[] = {
    0x6969,      // NFS
    0x517B,      // SMB
    0xFE534D42,  // SMB2
    0xFF534D42,  // CIFS
    0x65735546,  // FUSE
    0x01021997,  // 9p (V9FS)
    0x00C36400,  // Ceph
    0x5346414F,  // AFS
    0x6B414653,  // kAFS
    0x73757245,  // Coda
    0x564C,      // NCP
    0x47504653,  // GPFS
    0x0BD00BD0,  // Lustre
    0x013111A8,  // IBRIX
    0x19830326,  // BeeGFS
};

}  // namespace

ReaderShare share_readers(std::optional<int> requested, int usable_cpus, bool network,
                          std::size_t free_descriptors) {
    int readers = 0;
    if (requested)
        readers = std::min(*requested, kMostReaders);
    else if (usable_cpus > 1)
        readers = network ? kMostReaders : std::min(usable_cpus, kMostLocalReaders);
    readers =
        static_cast<int>(std::min<std::size_t>(readers, free_descriptors / kDescriptorsPerReader));
    ReaderShare share;
    share.readers = readers;
    share.network = network;
    if (readers == 0) return share;
    // With 8 local readers and 100 free descriptors, 32 go to the readers and 68 are left: 17 for
    // held directories, 51 for readings kept open, 100 in all.
    const std::size_t left = free_descriptors - readers * kDescriptorsPerReader;
    share.held_directories = std::min(kMostHeldByReaders, left / 4);
    share.readings_kept_open =
        std::min(network ? kMostReadingsKeptOpenAcrossANetwork : kMostReadingsKeptOpen,
                 left - share.held_directories);
    // Elsewhere this stays 0, which leaves the readers' own bound in force.
    if (network) share.readings_ready = std::max<std::size_t>(share.readings_kept_open, 64);
    return share;
}

std::optional<int> requested_readers() {
    const char* set = std::getenv("FERRULE_READERS");
    if (!set || !*set) return std::nullopt;
    char* end = nullptr;
    const long n = std::strtol(set, &end, 10);
    // Text such as "8x" or a negative number counts as unset, so the rule decides; "0" does turn
    // readers off.
    if (*end != '\0' || n < 0) return std::nullopt;
    return static_cast<int>(std::min<long>(n, kMostReaders));
}

int usable_cpus() {
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    // On failure, 1 means no readers unless they are requested.
    if (::sched_getaffinity(0, sizeof cpus, &cpus) != 0) return 1;
    return std::max(1, CPU_COUNT(&cpus));
}

bool crosses_a_network(const std::string& host_directory) {
    struct statfs fs {};
    if (::statfs(host_directory.c_str(), &fs) != 0) return false;
    // Keeps the low 32 bits, so a sign-extended f_type still matches constants such as 0xFF534D42.
    const auto type = static_cast<std::uint32_t>(fs.f_type);
    return std::find(std::begin(kNetworkFileSystems), std::end(kNetworkFileSystems), type) !=
           std::end(kNetworkFileSystems);
}

}  // namespace ferrule::dos
