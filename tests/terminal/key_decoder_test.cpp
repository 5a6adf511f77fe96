// The key decoder fed as a terminal feeds it: bytes in bursts, with the time each burst came.

#include "platform/keys/key_decoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ferrule {

// So that a failing case shows keys as (character, scan).
void PrintTo(const BiosKey& key, std::ostream* out) {
    *out << "{" << int{key.character} << ", " << int{key.scan} << "}";
}

}  // namespace ferrule

namespace ferrule::keys {
namespace {

// The Esc delay in milliseconds: an unfinished sequence is decided as it stands once this long has
// passed since its last bytes. The tests below feed the rest of a sequence after 5 ms and ask for
// the wait after 10, so a value of 10 or less would break them.
constexpr int kDelay = 25;

// The bytes as one would read them: ESC, ^X for other control bytes, \xNN above ASCII.
std::string readable(std::string_view bytes) {
    std::string out;
    for (char ch : bytes) {
        // Where char is signed, a byte such as 0xC3 is negative and would pass for a control byte
        // below 0x20.
        const auto c = static_cast<unsigned char>(ch);
        char buffer[8];
        // Tested before the control bytes, which include 0x1B and would show it as ^[.
        if (c == 0x1B) {
            out += "ESC ";
        } else if (c < 0x20 || c == 0x7F) {
            out += '^';
            // Flipping bit 6 gives the caret letter: 0x01 becomes A, and 0x7F becomes ?.
            out += static_cast<char>(c ^ 0x40);
            out += ' ';
        } else if (c >= 0x80) {
            std::snprintf(buffer, sizeof buffer, "\\x%02X", c);
            out += buffer;
        } else {
            out += ch;
        }
    }
    return out;
}

// Every key decided from `bytes` arriving in one read at time 0: those decided at once,
// then those the Esc delay decides.
std::vector<BiosKey> decode(KeyDecoder& decoder, std::string_view bytes) {
    std::vector<BiosKey> keys;
    // The clock starts at 0 again on each call, so a decoder passed in twice must have nothing
    // waiting from the time before. The second loop below sees to that: at kDelay whatever is
    // still unfinished gets decided or dropped.
    decoder.feed(bytes, 0);
    while (auto key = decoder.next(0)) keys.push_back(*key);
    while (auto key = decoder.next(kDelay)) keys.push_back(*key);
    return keys;
}

std::vector<BiosKey> decode(std::string_view bytes) {
    // A new decoder for each call, so no case can depend on the bytes of the one before it.
    KeyDecoder decoder(kDelay);
    return decode(decoder, bytes);
}

using Keys = std::vector<BiosKey>;

// Character and scan code, as in the other tables: character 0 marks a key with no character, told
// apart by its scan code alone.
const BiosKey kEsc{27, 1};
// A typed character that code page 437 cannot give.
const BiosKey kStandIn{'?', 0};

// One key and the forms the terminal families send it in.
struct KeyForms {
    const char* key;
    BiosKey expected;
    std::vector<std::string> forms;
    bool needs_silence = false;  // only means this key when nothing follows at once
};

// The modifier parameter is 1 plus a sum of Shift 1, Alt 2, Ctrl 4, Caps Lock 64 and Num Lock 128:
// 6 is Ctrl+Shift, 69 is Ctrl with Caps Lock, 133 is Ctrl with Num Lock. Without parameters, a
// final $ means Shift and ^ means Ctrl. F1 to F10 run on from 59, 84 (Shift), 94 (Ctrl) and 104
// (Alt), so Ctrl+F5 is 94 + 4 = 98; F11 and F12 have pairs of their own from 133 to 140. An octal
// escape ends after three digits, so "\0331" is ESC and then 1.
const std::vector<KeyForms> kKeyForms = {
    // xterm/VTE (SS3), rxvt/PuTTY (CSI 11~), Linux console (CSI [A), kitty (CSI P, CSI 1P)
    {"F1", {0, 59}, {"\033OP", "\033[11~", "\033[[A", "\033[P", "\033[1P"}},
    {"F2", {0, 60}, {"\033OQ", "\033[12~", "\033[[B"}},
    {"F3", {0, 61}, {"\033OR", "\033[13~", "\033[[C"}},
    {"F4", {0, 62}, {"\033OS", "\033[14~", "\033[[D"}},
    {"F5", {0, 63}, {"\033[15~", "\033[[E"}},
    {"F6", {0, 64}, {"\033[17~"}},
    {"F7", {0, 65}, {"\033[18~"}},
    {"F8", {0, 66}, {"\033[19~"}},
    {"F9", {0, 67}, {"\033[20~"}},
    {"F10", {0, 68}, {"\033[21~"}},
    {"F11", {0, 133}, {"\033[23~"}},
    {"F12", {0, 134}, {"\033[24~"}},
    // xterm, Konsole, older VTE, rxvt and the Linux console
    {"Shift+F1", {0, 84}, {"\033[1;2P", "\033O2P", "\033O1;2P"}},
    {"Shift+F3", {0, 86}, {"\033[1;2R", "\033O2R", "\033[13;2~", "\033[25~"}},
    {"Shift+F4", {0, 87}, {"\033[1;2S", "\033[26~"}},
    {"Shift+F5", {0, 88}, {"\033[15;2~", "\033[28~", "\033[15$"}},
    {"Shift+F10", {0, 93}, {"\033[21;2~", "\033[34~", "\033[21$"}},
    {"Shift+F11", {0, 135}, {"\033[23;2~", "\033[23$"}},
    {"Shift+F12", {0, 136}, {"\033[24;2~", "\033[24$"}},
    {"Ctrl+F1", {0, 94}, {"\033[1;5P", "\033O5P", "\033[11^"}},
    {"Ctrl+F5", {0, 98}, {"\033[15;5~", "\033[15^"}},
    {"Ctrl+F10", {0, 103}, {"\033[21;5~", "\033[21^"}},
    {"Ctrl+F11", {0, 137}, {"\033[23;5~", "\033[23^"}},
    {"Ctrl+F12", {0, 138}, {"\033[24;5~", "\033[24^"}},
    {"Ctrl+Shift+F1 (Ctrl counts)", {0, 94}, {"\033[1;6P", "\033O6P"}},
    {"Alt+F1", {0, 104}, {"\033[1;3P", "\033O3P", "\033\033[11~", "\033\033OP"}},
    {"Alt+F5", {0, 108}, {"\033[15;3~", "\033\033[15~"}},
    {"Alt+F10", {0, 113}, {"\033[21;3~", "\033\033[21~"}},
    {"Alt+F11", {0, 139}, {"\033[23;3~"}},
    {"Alt+F12", {0, 140}, {"\033[24;3~", "\033\033[24~"}},
    {"Up", {0, 72}, {"\033[A", "\033OA", "\033[1;1A"}},
    {"Down", {0, 80}, {"\033[B", "\033OB"}},
    {"Right", {0, 77}, {"\033[C", "\033OC"}},
    {"Left", {0, 75}, {"\033[D", "\033OD"}},
    {"Shift+Up (the PC has no code of its own)", {0, 72}, {"\033[1;2A", "\033[a"}},
    {"Ctrl+Up", {0, 141}, {"\033[1;5A", "\033O5A", "\033Oa"}},
    {"Ctrl+Down", {0, 145}, {"\033[1;5B", "\033Ob"}},
    {"Ctrl+Right", {0, 116}, {"\033[1;5C", "\033Oc"}},
    {"Ctrl+Left", {0, 115}, {"\033[1;5D", "\033Od"}},
    {"Alt+Up", {0, 152}, {"\033[1;3A", "\033\033[A", "\033\033OA"}},
    {"Alt+Down", {0, 160}, {"\033[1;3B"}},
    {"Alt+Left", {0, 155}, {"\033[1;3D", "\033\033[D"}},
    {"Alt+Right", {0, 157}, {"\033[1;3C"}},
    // xterm/VTE, application mode, screen/tmux/Linux/PuTTY, rxvt
    {"Home", {0, 71}, {"\033[H", "\033OH", "\033[1~", "\033[7~", "\033[1;1H"}},
    {"End", {0, 79}, {"\033[F", "\033OF", "\033[4~", "\033[8~"}},
    {"Ctrl+Home", {0, 119}, {"\033[1;5H", "\033[1;5~", "\033[7^"}},
    {"Ctrl+End", {0, 117}, {"\033[1;5F", "\033[4;5~", "\033[8^"}},
    {"Alt+Home", {0, 151}, {"\033[1;3H", "\033\033[7~"}},
    {"PgUp", {0, 73}, {"\033[5~"}},
    {"PgDn", {0, 81}, {"\033[6~"}},
    {"Ctrl+PgUp", {0, 132}, {"\033[5;5~", "\033[5^"}},
    {"Ctrl+PgDn", {0, 118}, {"\033[6;5~", "\033[6^"}},
    {"Alt+PgDn", {0, 161}, {"\033[6;3~", "\033\033[6~"}},
    {"Ins", {0, 82}, {"\033[2~"}},
    {"Del", {0, 83}, {"\033[3~", "\033[3;2~", "\033[3$"}},
    {"Ctrl+Ins", {0, 146}, {"\033[2;5~", "\033[2^"}},
    {"Ctrl+Del", {0, 147}, {"\033[3;5~", "\033[3^"}},
    {"Alt+Del", {0, 163}, {"\033[3;3~"}},
    {"Tab", {9, 15}, {"\t", "\033[9u"}},
    {"Shift+Tab", {0, 15}, {"\033[Z", "\033\t"}},
    {"Ctrl+Tab", {0, 148}, {"\033[9;5u"}},
    {"Enter", {13, 28}, {"\r", "\033OM", "\033[13u", "\033[57414u"}},
    {"Ctrl+Enter", {10, 28}, {"\n", "\033[13;5u", "\033[27;5;13~"}},
    {"Alt+Enter", {0, 28}, {"\033\r"}},
    {"Backspace", {8, 14}, {"\x7f", "\033[127u"}},
    {"Ctrl+Backspace", {127, 14}, {"\x08", "\033[127;5u"}},
    {"Alt+Backspace", {0, 14}, {"\033\x7f"}},
    // kitty's Esc; Ctrl and Shift do not change it
    {"Esc", {27, 1}, {"\033[27u", "\033[27;5u", "\033[27;2;27~"}},
    {"Esc (alone)", {27, 1}, {"\033"}, true},
    {"Alt+Esc", {0, 1}, {"\033[27;3u"}},
    {"Alt+Esc (ESC ESC)", {0, 1}, {"\033\033"}, true},
    {"Alt+[ (ESC [ alone)", {0, 26}, {"\033["}, true},
    {"Alt+O (ESC O alone)", {0, 24}, {"\033O"}, true},
    {"Alt+] (ESC ] alone)", {0, 27}, {"\033]"}, true},
    {"Alt+A", {0, 30}, {"\033a", "\033A", "\033[97;3u", "\033[27;3;97~", "\033\x01"}},
    {"Alt+Q", {0, 16}, {"\033q"}},
    {"Alt+M", {0, 50}, {"\033m"}},
    {"Alt+1", {0, 120}, {"\0331", "\033!"}},
    {"Alt+0", {0, 129}, {"\0330"}},
    {"Alt+=", {0, 131}, {"\033="}},
    {"Alt+;", {0, 39}, {"\033;"}},
    {"a", {'a', 30}, {"a", "\033[97u"}},
    {"A", {'A', 30}, {"A", "\033[97;2u", "\033[65u"}},
    {"[", {'[', 26}, {"["}},
    {"space", {' ', 57}, {" ", "\033[32u"}},
    {"Ctrl+A", {1, 30}, {"\x01", "\033[97;5u", "\033[65;6u", "\033[27;5;97~"}},
    {"Ctrl+C (the backend's Break)", {3, 46}, {"\x03", "\033[99;5u"}},
    {"Ctrl+Z (the backend's suspend)", {26, 44}, {"\x1a"}},
    {"Ctrl+\\", {28, 43}, {"\x1c"}},
    {"Ctrl+]", {29, 27}, {"\x1d"}},
    {"Ctrl+@ (never Ctrl+Break's {0, 0})", {0, 3}, {std::string(1, '\0'), "\033[64;5u"}},
    {"keypad 5 in application mode", {'5', 6}, {"\033Ou", "\033[57404u"}},
    {"keypad *", {'*', 9}, {"\033Oj", "\033[57411u"}},
    {"keypad Up (kitty)", {0, 72}, {"\033[57419u"}},
    {"Caps Lock and Num Lock do not change a key", {1, 30}, {"\033[97;69u", "\033[97;133u"}},
    {"\xc3\xa9 (CP437 130)", {130, 0}, {"\xc3\xa9", "\033[233u"}},
    {"\xc3\xa4 (CP437 132)", {132, 0}, {"\xc3\xa4"}},
    {"Alt+\xc3\xa9 (no Alt code: the letter)", {130, 0}, {"\033\xc3\xa9"}},
    // Characters code page 437 lacks, typed, with Alt, through kitty's CSI u, and Alt+X and
    // Alt+Esc as xterm's 8-bit meta makes them in UTF-8.
    {"euro sign", kStandIn, {"\xe2\x82\xac", "\033\xe2\x82\xac", "\033[8364u", "\033[8364;3u"}},
    {"o with stroke", kStandIn, {"\xc3\xb8", "\033\xc3\xb8", "\033[248u"}},
    {"l with stroke", kStandIn, {"\xc5\x82"}},
    {"a CJK letter", kStandIn, {"\xe4\xb8\xad", "\033[20013u"}},
    {"an emoji", kStandIn, {"\xf0\x9f\x98\x80", "\033[128512u"}},
    {"Alt+Esc as 8-bit meta (U+009B)", kStandIn, {"\xc2\x9b"}},
};

// The whole list of keys is compared, not just its first one, so a form recognised too early fails
// as well: its left-over bytes would show up as extra keys.
TEST(KeyDecoderTest, EachFormInOneReadIsItsKey) {
    for (const KeyForms& k : kKeyForms)
        for (const std::string& form : k.forms)
            EXPECT_EQ(decode(form), Keys{k.expected}) << k.key << " as " << readable(form);
}

// With z in the same read there is no silence to mark the end of a form, so the decoder has to
// find that end from the bytes alone and leave z untouched.
TEST(KeyDecoderTest, EachFormIsWholeWhenAKeyFollowsAtOnce) {
    const BiosKey z{'z', 44};
    for (const KeyForms& k : kKeyForms) {
        // ESC and z in one read would be Alt+Z, and ESC [ z a finished sequence, so forms that
        // mean their key only when silence follows cannot be tried here.
        if (k.needs_silence) continue;
        for (const std::string& form : k.forms)
            EXPECT_EQ(decode(form + "z"), (Keys{k.expected, z}))
                << k.key << " as " << readable(form);
    }
}

// Each form cut at every place, the rest 5 ms later: nothing comes before the rest does.
TEST(KeyDecoderTest, FormSplitAcrossReadsWaitsForTheRest) {
    for (const KeyForms& k : kKeyForms) {
        for (const std::string& form : k.forms) {
            // Both parts always hold at least one byte, so forms of a single byte are not cut at
            // all. Cuts inside a UTF-8 letter are tried too.
            for (std::size_t cut = 1; cut < form.size(); ++cut) {
                SCOPED_TRACE(std::string(k.key) + " as " + readable(form.substr(0, cut)) + " | " +
                             readable(form.substr(cut)));
                KeyDecoder decoder(kDelay);
                decoder.feed(form.substr(0, cut), 100);
                // 4 ms after the first part nothing may be decided yet, and 25 - 4 = 21 ms of the
                // delay are left.
                EXPECT_EQ(decoder.next(104), std::nullopt);
                EXPECT_EQ(decoder.wait_ms(104), kDelay - 4);
                // The rest comes 5 ms after the first part, within the delay, so the two join.
                // Asking at 105 + 25 afterwards also decides the forms that need silence, such as
                // ESC [ alone.
                decoder.feed(form.substr(cut), 105);
                Keys keys;
                while (auto key = decoder.next(105 + kDelay)) keys.push_back(*key);
                EXPECT_EQ(keys, Keys{k.expected});
            }
        }
    }
}

TEST(KeyDecoderTest, LoneEscWaitsForTheDelay) {
    KeyDecoder decoder(kDelay);
    decoder.feed("\033", 1000);
    // The limit itself counts as passed: at 24 ms the ESC still waits with 1 ms to go, and at 25
    // ms it is the Esc key. It is handed out once, after which wait_ms gives -1 because nothing is
    // left to wait for.
    EXPECT_EQ(decoder.next(1000 + kDelay - 1), std::nullopt);
    EXPECT_EQ(decoder.wait_ms(1000 + kDelay - 1), 1);
    EXPECT_EQ(decoder.next(1000 + kDelay), kEsc);
    EXPECT_EQ(decoder.next(1000 + kDelay), std::nullopt);
    EXPECT_EQ(decoder.wait_ms(1000 + kDelay), -1);
}

TEST(KeyDecoderTest, KeyBeforeAnEscComesAtOnce) {
    KeyDecoder decoder(kDelay);
    decoder.feed("a\033", 0);
    // 0 says that a key can be taken now, although an undecided ESC stands behind it. Once a is
    // taken, the wait is that of the ESC, counted from the time it was fed and not from the time a
    // was taken: 25 - 10 = 15.
    EXPECT_EQ(decoder.wait_ms(0), 0);
    EXPECT_EQ(decoder.next(0), (BiosKey{'a', 30}));
    EXPECT_EQ(decoder.next(0), std::nullopt);
    EXPECT_EQ(decoder.wait_ms(10), kDelay - 10);
    EXPECT_EQ(decoder.next(kDelay), kEsc);
}

// What came before a silence of the delay is decided without what came after it, whether
// or not the caller asked in between.
TEST(KeyDecoderTest, SilenceEndsASequence) {
    // `first` is fed at time 0 and `second` at gap_ms. A gap of 24 joins the two into one
    // sequence, a gap of 25 keeps them apart.
    struct Case {
        const char* name;
        std::string first, second;
        int gap_ms;
        Keys expected;
    };
    const std::vector<Case> cases = {
        {"ESC, [A just inside the delay", "\033", "[A", kDelay - 1, {{0, 72}}},
        {"ESC, [A after the delay", "\033", "[A", kDelay, {kEsc, {'[', 26}, {'A', 30}}},
        {"ESC [, A after the delay", "\033[", "A", kDelay, {{0, 26}, {'A', 30}}},
        {"a longer partial is dropped", "\033[1;", "5A", kDelay, {{'5', 6}, {'A', 30}}},
        {"ESC ESC, [A after the delay", "\033\033", "[A", kDelay, {{0, 1}, {'[', 26}, {'A', 30}}},
        {"half a UTF-8 letter on each side",
         "\xc3",
         "\xa9z",
         kDelay,
         {kStandIn, kStandIn, {'z', 44}}},
        {"ESC, a after the delay", "\033", "a", kDelay, {kEsc, {'a', 30}}},
        {"ESC, a just inside the delay", "\033", "a", kDelay - 1, {{0, 30}}},
    };
    for (const Case& c : cases) {
        // Without the question in between, the decoder first hears of the silence when the second
        // part is fed, and has to work it out from the two times. Both ways must give the same
        // keys.
        for (bool ask_between : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (ask_between ? ", asked between" : ""));
            KeyDecoder decoder(kDelay);
            Keys keys;
            decoder.feed(c.first, 0);
            if (ask_between)
                while (auto key = decoder.next(c.gap_ms)) keys.push_back(*key);
            decoder.feed(c.second, c.gap_ms);
            while (auto key = decoder.next(c.gap_ms + kDelay)) keys.push_back(*key);
            EXPECT_EQ(keys, c.expected);
        }
    }
}

// Complete sequences that are no key: terminal replies, keys the PC lacks, malformed ones.
TEST(KeyDecoderTest, UnknownSequenceIsSwallowedWhole) {
    // Some of these come close to real keys: ESC [ 24;80 R ends like Shift+F3's ESC [ 1;2 R, and
    // ESC [ 1;9 A is Up but for its modifier. The strings opened by ESC ] P _ ^ or X run on to BEL
    // or ESC \, so their text must not be typed. The long rows check that length alone does not
    // end a sequence.
    const std::vector<std::string> sequences = {
        "\033[99~",
        "\033[1;9A",   // Meta
        "\033[97;9u",  // Super
        "\033[E",      // keypad 5 without Num Lock
        "\033OE",
        "\033[[Z",
        "\033[1;2;3;4;5A",
        "\033[24;80R",  // cursor position report
        "\033[?1;2c",   // device attributes
        "\033[?62;22c",
        "\033[?1u",        // kitty's flags
        "\033[?1036;1$y",  // mode report
        "\033[200~",       // paste start
        "\033[I",          // focus in
        "\033[<0;10;5M",   // mouse
        "\033[97;3:3u",    // kitty key release
        "\033[57441u",     // kitty Left Shift
        "\033[1 q",
        "\033]11;rgb:0000/0000/0000\a",
        "\033]11;rgb:0/0/0\033\\",
        "\033P>|xterm(379)\033\\",
        "\033_Gi=1;OK\033\\",
        "\033^private\a",
        "\033Xstring\033\\",
        "\033\033[99~",  // Alt with a key the PC lacks
        "\033[" + std::string(200, '1') + "~",
        "\033[" + std::string(200, ';') + "A",
        "\033]" + std::string(300, 'a') + "\a",
        "\033P" + std::string(300, 'a') + "\033\\",
        "\033O" + std::string(100, '1') + "P",
    };
    // The x marks where the sequence stops. Swallowing too little would put extra keys before it,
    // swallowing too much would lose it.
    for (const std::string& s : sequences)
        EXPECT_EQ(decode(s + "x"), (Keys{{'x', 45}})) << readable(s);
}

// An ESC in front of something it cannot be Alt of is an Esc key of its own.
TEST(KeyDecoderTest, EscBeforeAnotherSequenceIsKept) {
    struct Case {
        std::string bytes;
        Keys expected;
    };
    // ESC in front makes Alt only of a key without a modifier: ESC ESC [ A is Alt+Up in kKeyForms,
    // whereas ESC ESC [ 1;5 A is Esc and then Ctrl+Up. Of three ESCs the first is an Esc key and
    // the other two are Alt+Esc. In the last row the first ESC is kept, while the unfinished ESC [
    // 1 after it gives no key.
    const std::vector<Case> cases = {
        {"\033\033[1;3D", {kEsc, {0, 155}}},  // the key carries its own Alt
        {"\033\033[1;5A", {kEsc, {0, 141}}}, {"\033\033[97;5u", {kEsc, {1, 30}}},
        {"\033\033a", {kEsc, {0, 30}}},  // screen hands a held Esc over with the next key
        {"\033\033\033", {kEsc, {0, 1}}},    {"\033\033]11;rgb:0/0/0\a", {kEsc}},
        {"\033\033[", {kEsc, {0, 26}}},      {"\033\033[1", {kEsc}},
    };
    for (const Case& c : cases) EXPECT_EQ(decode(c.bytes), c.expected) << readable(c.bytes);
}

// A byte that cannot go on in a sequence ends it; the byte is then read as itself.
TEST(KeyDecoderTest, ForeignByteEndsASequence) {
    struct Case {
        std::string bytes;
        Keys expected;
    };
    // The foreign byte acts on an unfinished sequence as silence does: ESC [ becomes Alt+[ and ESC
    // O becomes Alt+O, while anything longer is dropped. The byte itself is never lost, so Ctrl+C
    // gets through even in the middle of a sequence, and an ESC starts a new one. Inside a string,
    // an ESC not followed by a backslash does the same.
    const std::vector<Case> cases = {
        {"\033[1;\r", {{13, 28}}},
        {"\033[1\033[A", {{0, 72}}},
        {"\033[\r", {{0, 26}, {13, 28}}},
        {"\033O\033OP", {{0, 24}, {0, 59}}},
        {"\033O x", {{0, 24}, {' ', 57}, {'x', 45}}},
        {"\033[1;2\xc3\xa9", {{130, 0}}},
        {"\033[[\x03", {{3, 46}}},
        {"\033]11;rgb\033[A", {{0, 72}}},
        {"\033[" + std::string(100, '1') + "\rx", {{13, 28}, {'x', 45}}},
    };
    for (const Case& c : cases) EXPECT_EQ(decode(c.bytes), c.expected) << readable(c.bytes);
}

TEST(KeyDecoderTest, KeysTypedAheadComeInOrderOnePerCall) {
    // Esc is sent as ESC [ 27 u here, since a bare ESC would join the bytes after it into another
    // key. The title string has an empty key as a placeholder, because it must give none.
    const std::vector<std::pair<std::string, BiosKey>> keys = {
        {"\033OP", {0, 59}},  {"x", {'x', 45}},       {"\033[1;5C", {0, 116}},
        {"\033a", {0, 30}},   {"\xc3\xa9", {130, 0}}, {"\033[11~", {0, 59}},
        {"\033[[B", {0, 60}}, {"\033]0;t\a", {}},     {"\033[27u", kEsc},
        {"\r", {13, 28}},     {"\033[Z", {0, 15}},    {"\033\033[A", {0, 152}},
    };
    std::string burst;
    Keys expected;
    for (int round = 0; round < 20; ++round) {
        for (const auto& [bytes, key] : keys) {
            burst += bytes;
            // 11 of the 12 entries are keys, so the 20 rounds expect 220 of them. All are taken at
            // time 0, which shows that none of them needs the delay.
            if (bytes != "\033]0;t\a") expected.push_back(key);
        }
    }
    KeyDecoder decoder(kDelay);
    decoder.feed(burst, 0);
    Keys got;
    while (auto key = decoder.next(0)) got.push_back(*key);
    EXPECT_EQ(got, expected);
    EXPECT_EQ(decoder.wait_ms(0), -1);
}

TEST(KeyDecoderTest, TypedTextIsCodePage437) {
    struct Case {
        const char* name;
        std::string bytes;
        Keys expected;
    };
    const std::vector<Case> cases = {
        {"C cedilla", "\xc3\x87", {{128, 0}}},
        {"light shade", "\xe2\x96\x91", {{176, 0}}},
        {"alpha", "\xce\xb1", {{224, 0}}},
        {"no-break space", "\xc2\xa0", {{255, 0}}},
        {"a glyph of Esc is no Esc", "\xe2\x86\x90x", {kStandIn, {'x', 45}}},
        {"a glyph of Enter is no Enter", "\xe2\x99\xaax", {kStandIn, {'x', 45}}},
        {"broken lead", "\xc3(", {kStandIn, {'(', 10}}},
        {"stray continuation", "\x80x", {kStandIn, {'x', 45}}},
        {"overlong", "\xc0\xafx", {kStandIn, kStandIn, {'x', 45}}},
        {"overlong three bytes", "\xe0\x80\xafx", {kStandIn, kStandIn, kStandIn, {'x', 45}}},
        {"surrogate", "\xed\xa0\x80x", {kStandIn, kStandIn, kStandIn, {'x', 45}}},
        {"past U+10FFFF", "\xf4\x90\x80\x80x", {kStandIn, kStandIn, kStandIn, kStandIn, {'x', 45}}},
        {"never a lead", "\xffx", {kStandIn, {'x', 45}}},
        {"cut short", "\xe2\x82x", {kStandIn, {'x', 45}}},
        {"Latin-1 \xe9 from a terminal in another locale", "\xe9x", {kStandIn, {'x', 45}}},
    };
    for (const Case& c : cases) EXPECT_EQ(decode(c.bytes), c.expected) << c.name;
}

TEST(KeyDecoderTest, TerminfoSequenceWinsOverBuiltIn) {
    // ESC [ 25~ is Shift+F3 (86) among the built-in forms, so getting 84 for it proves that the
    // list given here is asked first.
    KeyDecoder decoder(kDelay, {{"\033[25~", {0, 84}},   // urxvt's kf13
                                {"\033[99~", {0, 133}},  // unknown to the built-ins
                                {"\033[99~", {0, 134}},  // named twice: the first counts
                                {"x", {0, 59}}});        // single bytes keep their meaning
    struct Case {
        std::string bytes;
        Keys expected;
    };
    // One decoder serves all the cases, in order. An ESC in front turns the plain F11 (133) into
    // Alt+F11 (139), but Shift+F1 (84) already has a modifier, so there the ESC stays an Esc key.
    const std::vector<Case> cases = {
        {"\033[25~", {{0, 84}}},
        {"\033[99~", {{0, 133}}},
        {"\033\033[99~", {{0, 139}}},       // ESC makes it Alt+F11
        {"\033\033[25~", {kEsc, {0, 84}}},  // it carries its own Shift
        {"\033[26~", {{0, 87}}},            // built-ins still hold
        {"\033OP", {{0, 59}}},
        {"x", {{'x', 45}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decode(decoder, c.bytes), c.expected) << readable(c.bytes);
}

TEST(KeyDecoderTest, EraseByteIsBackspace) {
    struct Case {
        std::uint8_t erase;
        char byte;
        BiosKey expected;
    };
    // The erase byte says which of 0x7F and 0x08 is plain Backspace {8, 14}; the other one is then
    // Ctrl+Backspace {127, 14}. With 0 the decoder goes on treating 0x7F as Backspace.
    const std::vector<Case> cases = {
        {127, '\x7f', {8, 14}}, {127, '\x08', {127, 14}}, {8, '\x08', {8, 14}},
        {8, '\x7f', {127, 14}}, {0, '\x7f', {8, 14}},  // not a Backspace byte: ignored
    };
    for (const Case& c : cases) {
        KeyDecoder decoder(kDelay);
        decoder.set_erase_byte(c.erase);
        EXPECT_EQ(decode(decoder, std::string(1, c.byte)), Keys{c.expected})
            << "erase " << int{c.erase} << ", byte " << readable(std::string(1, c.byte));
    }
}

TEST(KeyDecoderTest, WaitIsMinusOneWhenNothingWaits) {
    KeyDecoder decoder(kDelay);
    EXPECT_EQ(decoder.wait_ms(0), -1);
    EXPECT_EQ(decoder.next(0), std::nullopt);
    decoder.feed("\033]0;title\a", 0);  // decided, but no key
    // The title is already swallowed when wait_ms is asked, without a call to next in between. An
    // answer of 0 would announce a key that next then fails to give.
    EXPECT_EQ(decoder.wait_ms(0), -1);
    EXPECT_EQ(decoder.next(0), std::nullopt);
}

TEST(KeyDecoderTest, ZeroDelayDecidesEachReadAlone) {
    // With no delay an ESC at the end of a read is an Esc key at once, even when asked at the very
    // time it was fed. A sequence that arrives whole in one read is still recognised, but one
    // split across reads could not be joined.
    KeyDecoder decoder(0);
    decoder.feed("\033", 0);
    EXPECT_EQ(decoder.next(0), kEsc);
    decoder.feed("\033[A", 0);
    EXPECT_EQ(decoder.next(0), (BiosKey{0, 72}));
}

}  // namespace
}  // namespace ferrule::keys
