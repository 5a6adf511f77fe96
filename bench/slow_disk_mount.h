#pragma once

#include <sys/types.h>

#include <array>
#include <filesystem>
#include <string>

namespace ferrule::bench {

// What the slow disk was asked, as its statistics file gives it.
struct Requests {
    static constexpr int kinds = 5;  // lookup getattr opendir readdir readdirplus
    long total = 0;
    std::array<long, kinds> by_kind{};
    int threads = 0;
    long walking_thread = 0;  // the requests of the thread that walks
    int peak_in_flight = 0;
};

// Whose requests count: this process's alone, or all but its own.
enum class Whose { own, others };

Requests read_requests(const std::filesystem::path& file, Whose whose);

// The slow disk (the program slow_disk) mounted over `mountpoint`, serving `source`, each
// request waiting `delay_ms`; unmounted when it goes.
class SlowDiskMount {
  public:
    SlowDiskMount(const std::string& program, const std::filesystem::path& source,
                  std::filesystem::path mountpoint, int delay_ms, std::filesystem::path stats);
    ~SlowDiskMount() { stop(); }
    SlowDiskMount(const SlowDiskMount&) = delete;
    SlowDiskMount& operator=(const SlowDiskMount&) = delete;

    const std::filesystem::path& path() const { return mountpoint_; }
    // Unmounts; what it was asked.
    Requests finish(Whose whose);

  private:
    bool mounted() const;
    void stop();

    std::filesystem::path mountpoint_, stats_;
    pid_t pid_ = 0;
};

}  // namespace ferrule::bench
