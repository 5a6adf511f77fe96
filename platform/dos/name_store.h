#pragma once
// The names of a reading, one after the other, stored without a copy of them all whenever
// the store grows: the first few kilobytes in one string (where the one name of a level of a
// deep chain costs nothing beyond the string itself), then in chunks that never move. A
// piece is never split between two chunks.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ferrule::dos {

class NameStore {
  public:
    // Stores `first` followed by `second`, which are read back together from where it says.
    std::uint32_t add(std::string_view first, std::string_view second = {}) {
        const std::size_t size = first.size() + second.size();
        if (!more_ && head_.size() + size <= kHead) {
            const auto at = static_cast<std::uint32_t>(head_.size());
            head_ += first;
            head_ += second;
            return at;
        }
        if (!more_) more_ = std::make_unique<Chunks>();
        Chunks& more = *more_;
        if (more.chunks.empty() || more.used + size > kChunk) {
            more.chunks.push_back(std::make_unique<char[]>(kChunk));
            more.used = 0;
        }
        char* to = more.chunks.back().get() + more.used;
        first.copy(to, first.size());
        second.copy(to + first.size(), second.size());
        const std::size_t at = kHead + (more.chunks.size() - 1) * kChunk + more.used;
        more.used += size;
        return static_cast<std::uint32_t>(at);
    }
    std::string_view at(std::uint32_t offset, std::size_t size) const {
        if (offset < kHead) return std::string_view(head_).substr(offset, size);
        const std::size_t chunk = (offset - kHead) / kChunk;
        return {more_->chunks[chunk].get() + (offset - kHead) % kChunk, size};
    }

  private:
    static constexpr std::size_t kHead = 4096;
    static constexpr std::size_t kChunk = 65536;
    struct Chunks {
        std::vector<std::unique_ptr<char[]>> chunks;
        std::size_t used = 0;  // of the last
    };
    std::string head_;
    std::unique_ptr<Chunks> more_;  // only for a reading of many names
};

}  // namespace ferrule::dos
