#pragma once
// A store of values in blocks that double in size and never move: a directory of a million
// entries is read without a copy of all read so far each time the store grows, and a
// directory of one entry, as each level of a deep chain is, costs little more than it.

#include <bit>
#include <cstddef>
#include <memory>
#include <vector>

namespace ferrule::dos {

template <typename T>
class StableBlocks {
  public:
    std::size_t size() const { return size_; }
    const T& operator[](std::size_t index) const {
        if (index == 0) return first_;
        const Place at = place(index - 1);
        return blocks_[at.block][at.offset];
    }
    void push_back(const T& value) {
        if (size_ == 0) {
            first_ = value;
        } else {
            const Place at = place(size_ - 1);
            if (at.block == blocks_.size())
                blocks_.push_back(std::make_unique<T[]>(kFirstBlock << at.block));
            blocks_[at.block][at.offset] = value;
        }
        ++size_;
    }

  private:
    struct Place {
        std::size_t block;
        std::size_t offset;
    };
    // After the first value, block b holds the next 16 * 2^b, from 16 * (2^b - 1) on: most
    // directories fit the first entry and one block.
    static constexpr std::size_t kFirstBlock = 16;
    static Place place(std::size_t index) {
        const std::size_t block =
            static_cast<std::size_t>(std::bit_width(index / kFirstBlock + 1)) - 1;
        return {block, index - kFirstBlock * ((std::size_t{1} << block) - 1)};
    }
    T first_{};
    std::vector<std::unique_ptr<T[]>> blocks_;
    std::size_t size_ = 0;
};

}  // namespace ferrule::dos
