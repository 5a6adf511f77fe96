// Fuzzes the key decoder two ways, chosen by the first input byte:
// - raw bytes in reads of random size at random times: no crash, no Ctrl+Break, no Esc key
//   before any ESC byte came, everything decided once the delay has passed;
// - keys in known terminal forms, cut at random places and joined into bursts with random
//   silences: exactly the keys typed come out, in order.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/keys/key_decoder.h"

namespace {

using ferrule::BiosKey;
using ferrule::keys::KeyDecoder;

// Aborts instead of using assert, so the checks also hold in builds with NDEBUG, and the fuzzer
// records the abort as a crash.
void require(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "key decoder fuzz: %s\n", what);
    std::abort();
}

// A cursor over the fuzzer's buffer, which it does not own. Copies advance independently.
class Input {
  public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool empty() const { return size_ == 0; }
    std::size_t size() const { return size_; }
    // Gives 0 once the input is used up, so callers may take a byte without checking first.
    std::uint8_t take() {
        if (size_ == 0) return 0;
        --size_;
        return *data_++;
    }
    // Asks for more than is left are cut to what remains. The view points into the fuzzer's
    // buffer, not into a copy.
    std::string_view take_bytes(std::size_t n) {
        n = n < size_ ? n : size_;
        std::string_view bytes(reinterpret_cast<const char*>(data_), n);
        data_ += n;
        size_ -= n;
        return bytes;
    }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
};

void check_raw_bytes(Input in, int delay_ms) {
    KeyDecoder decoder(delay_ms);
    decoder.set_erase_byte((in.take() & 1) ? 8 : 127);
    std::int64_t now = 0;
    bool esc_seen = false;
    std::size_t bytes_in = 0, keys_out = 0;
    // Run after every feed, so the rules are checked at each moment and not just at the end.
    auto drain = [&] {
        while (auto key = decoder.next(now)) {
            require(!(*key == ferrule::kBreakKey), "Ctrl+Break made up from input");
            require(esc_seen || key->character != 27, "Esc key with no ESC byte");
            ++keys_out;
        }
        const int wait = decoder.wait_ms(now);
        require(wait >= -1 && wait <= delay_ms, "wait_ms out of range");
    };
    while (!in.empty()) {
        const std::uint8_t control = in.take();
        // The high four bits give the time that passes and the low four the chunk length: 0xA5
        // means 30 ms and then up to 5 bytes.
        now += (control >> 4) * 3;
        const std::string_view chunk = in.take_bytes(control & 15u);
        // Must be set before the chunk is drained, because its Esc key may come out at once. It
        // stays set, since a later Esc may stem from an earlier byte.
        if (chunk.find('\x1b') != std::string_view::npos) esc_seen = true;
        decoder.feed(chunk, now);
        bytes_in += chunk.size();
        drain();
    }
    // The last chunk came no later than now, so after one full delay nothing may still be waiting.
    now += delay_ms;
    drain();
    require(decoder.wait_ms(now) == -1, "undecided bytes left after the delay");
    require(keys_out <= bytes_in, "more keys than bytes");
}

// Without has_key the bytes must be swallowed silently, and key is not looked at.
struct Token {
    std::string bytes;
    bool has_key;
    BiosKey key;
    bool needs_silence = false;  // its meaning depends on nothing following at once
};

const std::vector<Token>& tokens() {
    // The entries assume the decoder's initial erase byte, which check_tokens does not change. No
    // entry may begin with a byte from 0x80 to 0xBF: following the lone "\xc3" at once, it would
    // complete a character and the expected '?' would be wrong.
    static const std::vector<Token> kTokens = {
        {"a", true, {'a', 30}},
        {"Z", true, {'Z', 44}},
        {"5", true, {'5', 6}},
        {" ", true, {' ', 57}},
        {"\r", true, {13, 28}},
        {"\t", true, {9, 15}},
        {"\x7f", true, {8, 14}},
        {"\x08", true, {127, 14}},
        {"\x03", true, {3, 46}},
        {"\x1a", true, {26, 44}},
        {std::string(1, '\0'), true, {0, 3}},
        {"\xc3\xa9", true, {130, 0}},
        {"\xe2\x96\x91", true, {176, 0}},
        {"\xe2\x82\xac", true, {'?', 0}},
        {"\xff", true, {'?', 0}},
        {"\xc3", true, {'?', 0}},
        {"\033OP", true, {0, 59}},
        {"\033[11~", true, {0, 59}},
        {"\033[[A", true, {0, 59}},
        {"\033[1;2P", true, {0, 84}},
        {"\033O2Q", true, {0, 85}},
        {"\033[15;5~", true, {0, 98}},
        {"\033[23$", true, {0, 135}},
        {"\033[11^", true, {0, 94}},
        {"\033\033[11~", true, {0, 104}},
        {"\033[1;3P", true, {0, 104}},
        {"\033[A", true, {0, 72}},
        {"\033OB", true, {0, 80}},
        {"\033[1;5C", true, {0, 116}},
        {"\033Od", true, {0, 115}},
        {"\033\033[A", true, {0, 152}},
        {"\033[H", true, {0, 71}},
        {"\033[4~", true, {0, 79}},
        {"\033[7^", true, {0, 119}},
        {"\033[5~", true, {0, 73}},
        {"\033[3;5~", true, {0, 147}},
        {"\033[Z", true, {0, 15}},
        {"\033\t", true, {0, 15}},
        {"\033a", true, {0, 30}},
        {"\033\r", true, {0, 28}},
        {"\033[97;5u", true, {1, 30}},
        {"\033[27u", true, {27, 1}},
        {"\033[27;5;13~", true, {10, 28}},
        {"\033[99~", false, {}},
        {"\033[1;9A", false, {}},
        {"\033]11;rgb:0/0/0\a", false, {}},
        {"\033P>|term\033\\", false, {}},
        {"\033[?62;22c", false, {}},
        {"\033[" + std::string(80, '1') + "~", false, {}},
        {"\033]" + std::string(100, 'x') + "\033\\", false, {}},
        {"\033", true, {27, 1}, true},
        {"\033\033", true, {0, 1}, true},
        {"\033[", true, {0, 26}, true},
        {"\033O", true, {0, 24}, true},
        {"\033]", true, {0, 27}, true},
    };
    return kTokens;
}

void check_tokens(Input in) {
    constexpr int kDelay = 25;
    KeyDecoder decoder(kDelay);
    std::int64_t now = 0;
    std::vector<BiosKey> expected, got;
    auto drain = [&] {
        while (auto key = decoder.next(now)) got.push_back(*key);
    };
    while (in.size() >= 2) {
        const Token& token = tokens()[in.take() % tokens().size()];
        const std::uint8_t shape = in.take();
        // A cut of 0 sends the token whole, which is always so for one-byte tokens. For "\033[A"
        // and shape 76 the cut is 76 % 3 = 1 and the step 76 >> 3 = 9, so ESC arrives 9 ms before
        // "[A".
        const std::size_t cut = shape % token.bytes.size();
        const int step = (shape >> 3) % kDelay;  // under the delay: the same burst
        const std::string_view bytes = token.bytes;
        if (cut > 0) {
            decoder.feed(bytes.substr(0, cut), now);
            drain();
            now += step;
        }
        decoder.feed(bytes.substr(cut), now);
        drain();
        if (token.has_key) expected.push_back(token.key);
        // The silence lasts 25 to 32 ms, enough to decide a pending prefix. Without it a lone
        // "\033" followed by "a" would be read as the token "\033a".
        now += (token.needs_silence || (shape & 0x80)) ? kDelay + (shape & 7) : step;
        drain();
    }
    now += kDelay;
    drain();
    if (got == expected) return;
    std::fprintf(stderr, "expected %zu keys, got %zu:\n", expected.size(), got.size());
    // Runs to the longer of the two lists, so that missing and surplus keys are both printed.
    for (std::size_t i = 0; i < expected.size() || i < got.size(); ++i) {
        std::fprintf(stderr, "  %zu:", i);
        if (i < expected.size())
            std::fprintf(stderr, " expected {%d, %d}", expected[i].character, expected[i].scan);
        if (i < got.size()) std::fprintf(stderr, " got {%d, %d}", got[i].character, got[i].scan);
        std::fputc('\n', stderr);
    }
    require(false, "keys differ from those typed");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    Input in(data + 1, size - 1);
    // Bit 0 picks the check, and the other seven bits are the delay for raw bytes, 0 to 127 ms. A
    // first byte of 50 means raw bytes with a delay of 25 ms.
    if (data[0] & 1)
        check_tokens(in);
    else
        check_raw_bytes(in, data[0] >> 1);
    return 0;
}
