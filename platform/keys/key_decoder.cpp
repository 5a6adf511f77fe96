#include "platform/keys/key_decoder.h"

#include <algorithm>

namespace ferrule::keys {

namespace {

// Decided bytes are dropped from the front of the buffer once this many have piled up
// before undecided ones (a buffer decided to its end is simply emptied).
constexpr std::size_t kCompactAfterBytes = 4096;

bool is_escape_sequence(const TerminfoKey& key) {
    return key.first.size() >= 2 && key.first[0] == '\x1b';
}

}  // namespace

KeyDecoder::KeyDecoder(int esc_delay_ms, std::vector<std::pair<std::string, BiosKey>> terminfo_keys)
    : esc_delay_ms_(std::max(0, esc_delay_ms)), terminfo_keys_(std::move(terminfo_keys)) {
    std::erase_if(terminfo_keys_, [](const TerminfoKey& key) { return !is_escape_sequence(key); });
    // Where terminfo names one sequence twice, the first name counts.
    std::stable_sort(terminfo_keys_.begin(), terminfo_keys_.end(),
                     [](const TerminfoKey& a, const TerminfoKey& b) { return a.first < b.first; });
    auto repeated =
        std::unique(terminfo_keys_.begin(), terminfo_keys_.end(),
                    [](const TerminfoKey& a, const TerminfoKey& b) { return a.first == b.first; });
    terminfo_keys_.erase(repeated, terminfo_keys_.end());
}

void KeyDecoder::set_erase_byte(std::uint8_t erase) {
    if (erase == 0x08 || erase == 0x7F) erase_byte_ = erase;
}

void KeyDecoder::feed(std::string_view bytes, std::int64_t now_ms) {
    if (bytes.empty()) return;
    drop_taken_bytes();
    if (any_bytes_ && now_ms - last_bytes_ms_ >= esc_delay_ms_) {
        if (head_ == pending_.size())
            tail_ = SequenceTail::none;  // nothing undecided for the silence to cut
        else
            silences_.push_back(pending_.size());
    }
    pending_.append(bytes);
    last_bytes_ms_ = now_ms;
    any_bytes_ = true;
}

InputUnit KeyDecoder::decide(std::size_t at, SequenceTail tail, std::int64_t now_ms) const {
    auto silence = std::upper_bound(silences_.begin(), silences_.end(), at);
    const std::size_t end = silence == silences_.end() ? pending_.size() : *silence;
    const bool settled = end < pending_.size() || now_ms - last_bytes_ms_ >= esc_delay_ms_;
    // Bytes after a silence never continue a sequence being thrown away.
    if (std::binary_search(silences_.begin(), silences_.end(), at)) tail = SequenceTail::none;
    const ParserSettings settings{terminfo_keys_, erase_byte_};
    return parse_unit(std::string_view(pending_).substr(at, end - at), settled, tail, settings);
}

std::optional<BiosKey> KeyDecoder::next(std::int64_t now_ms) {
    while (head_ < pending_.size()) {
        const InputUnit unit = decide(head_, tail_, now_ms);
        if (unit.kind == InputUnit::Kind::wait) return std::nullopt;
        head_ += unit.length;
        tail_ = unit.tail;
        // Silences behind the head no longer matter; one right at it still ends a tail.
        silences_.erase(silences_.begin(),
                        std::lower_bound(silences_.begin(), silences_.end(), head_));
        if (unit.kind == InputUnit::Kind::key) return bios_key(unit.event);
    }
    return std::nullopt;
}

int KeyDecoder::wait_ms(std::int64_t now_ms) const {
    std::size_t at = head_;
    SequenceTail tail = tail_;
    while (at < pending_.size()) {
        const InputUnit unit = decide(at, tail, now_ms);
        if (unit.kind == InputUnit::Kind::key) return 0;
        if (unit.kind == InputUnit::Kind::wait) {
            const std::int64_t left = esc_delay_ms_ - (now_ms - last_bytes_ms_);
            return static_cast<int>(std::clamp<std::int64_t>(left, 0, esc_delay_ms_));
        }
        at += unit.length;
        tail = unit.tail;
    }
    return -1;
}

void KeyDecoder::drop_taken_bytes() {
    if (head_ == pending_.size()) {
        pending_.clear();
        silences_.clear();
        head_ = 0;
        return;
    }
    if (head_ < kCompactAfterBytes) return;
    pending_.erase(0, head_);
    for (std::size_t& s : silences_) s -= head_;
    head_ = 0;
}

}  // namespace ferrule::keys
