// The end-to-end harness checked on small shell programs whose output and behaviour are
// known, so that a fault in the harness is not taken for one in the program under test.

#include <gtest/gtest.h>
#include <signal.h>
#include <vterm.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "tests/support/pty_harness.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_tree.h"

namespace ferrule::test {
namespace {

// The whole script is one argument after -c, so a test can use quotes, traps and $$ in it. The
// other options keep their defaults, and a test that needs more changes the returned value before
// it builds the harness.
HarnessOptions shell(std::string script) {
    HarnessOptions options;
    options.program = "/bin/sh";
    options.arguments = {"-c", std::move(script)};
    return options;
}

// cp437 is -1 for a character that code page 437 lacks, as with the euro sign.
struct GlyphCase {
    std::string utf8;
    char32_t glyph;
    int cp437;
};

TEST(PtyHarness, ReadsGlyphsAsCodePointsAndCodePage437Bytes) {
    const GlyphCase cases[] = {
        {"A", U'A', 0x41},           {"\u263A", U'\u263A', 0x01}, {"\u2022", U'\u2022', 0x07},
        {"\u00E9", U'\u00E9', 0x82}, {"\u2591", U'\u2591', 0xB0}, {"\u00A0", U'\u00A0', 0xFF},
        {"\u20AC", U'\u20AC', -1},
    };
    std::string script = "printf '";
    // The glyphs are joined without separators and each takes one column, so case i must appear at
    // column i + 1.
    for (const auto& c : cases) script += c.utf8;
    // The closing read keeps the shell waiting for input, so the screen is examined while the
    // program still runs.
    script += "'; read x";
    PtyHarness h(shell(script));
    // Seven glyphs move the cursor from column 1 to column 8, so this also says that the last one
    // has been drawn.
    ASSERT_TRUE(h.wait_until([&] { return h.screen().cursor_column() == 8; }))
        << h.screen().glyph_picture(1, 2);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const ScreenCell cell = h.screen().cell(1, static_cast<int>(i) + 1);
        EXPECT_EQ(cell.glyph, cases[i].glyph) << "case " << cases[i].utf8;
        EXPECT_EQ(cell.cp437(), cases[i].cp437) << "case " << cases[i].utf8;
    }
    EXPECT_EQ(h.screen().cell(1, 20).glyph, U' ') << "a cell never written reads as a blank";
}

// A DOS number of -1 means that the SGR sequence leaves that colour at the terminal's default.
struct ColourCase {
    std::string sgr;
    int dos_foreground;
    int dos_background;
    bool bold, blink, reverse;
};

TEST(PtyHarness, ReportsColoursAsDosNumbersAndRawAttributes) {
    // The DOS numbers of the SGR colours: red and blue change places.
    const ColourCase cases[] = {
        {"31", 4, -1, false, false, false},   {"34", 1, -1, false, false, false},
        {"33", 6, -1, false, false, false},   {"36", 3, -1, false, false, false},
        {"37", 7, -1, false, false, false},   {"90", 8, -1, false, false, false},
        {"94", 9, -1, false, false, false},   {"91", 12, -1, false, false, false},
        {"97", 15, -1, false, false, false},  {"41", -1, 4, false, false, false},
        {"44", -1, 1, false, false, false},   {"104", -1, 9, false, false, false},
        {"106", -1, 11, false, false, false}, {"38;5;3", 6, -1, false, false, false},
        {"1;32", 2, -1, true, false, false},  {"5;46", -1, 3, false, true, false},
        {"7", -1, -1, false, false, true},    {"0", -1, -1, false, false, false},
    };
    std::string script = "printf '";
    // The leading 0 clears what the case before has set, so each X shows its own sequence alone.
    for (const auto& c : cases) script += "\\033[0;" + c.sgr + "mX";
    // This reset is what lets the test find a default pen at the end.
    script += "\\033[0m'; read x";
    PtyHarness h(shell(script));
    ASSERT_TRUE(h.wait_until([&] {
        // Each case prints one X, so 18 cases leave the cursor at column 19.
        return h.screen().cursor_column() == static_cast<int>(std::size(cases)) + 1;
    })) << h.screen().glyph_picture(1, 2);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const ColourCase& c = cases[i];
        const ScreenCell cell = h.screen().cell(1, static_cast<int>(i) + 1);
        EXPECT_EQ(cell.dos_foreground(), c.dos_foreground) << "SGR " << c.sgr;
        EXPECT_EQ(cell.dos_background(), c.dos_background) << "SGR " << c.sgr;
        EXPECT_EQ(cell.bold, c.bold) << "SGR " << c.sgr;
        EXPECT_EQ(cell.blink, c.blink) << "SGR " << c.sgr;
        EXPECT_EQ(cell.reverse, c.reverse) << "SGR " << c.sgr;
    }
    // SGR 31 is index 1 in the palette, while its DOS number is 4.
    EXPECT_EQ(h.screen().cell(1, 1).foreground, 1) << "the raw palette index stays readable";
    // Column 18 holds the last case, a bare reset, so no colour is set there.
    EXPECT_EQ(h.screen().cell(1, 18).foreground, kDefaultColour);
    EXPECT_TRUE(h.screen().pen_is_default());
}

TEST(PtyHarness, FollowsCursorAlternateScreenAndPen) {
    // The script stops at read x between its two halves, which gives the test time to look at the
    // first state before the second printf undoes it.
    PtyHarness h(
        shell("printf '\\033[?1049h\\033[5;10H\\033[?25l\\033[1;31m'; read x;"
              "printf '\\033[0m\\033[?25h\\033[?1049l'; read y"));
    ASSERT_TRUE(h.wait_until([&] { return h.screen().alternate_screen(); }));
    ASSERT_TRUE(h.wait_until([&] { return h.screen().cursor_row() == 5; }));
    EXPECT_EQ(h.screen().cursor_column(), 10);
    EXPECT_FALSE(h.screen().cursor_visible());
    EXPECT_FALSE(h.screen().pen_is_default());
    // The carriage return ends read x and lets the second printf run.
    h.type("\r");
    // Leaving the alternate screen is the last sequence of the second printf, so once it is seen
    // the pen and the cursor have been restored too.
    ASSERT_TRUE(h.wait_until([&] { return !h.screen().alternate_screen(); }));
    EXPECT_TRUE(h.screen().cursor_visible());
    EXPECT_TRUE(h.screen().pen_is_default());
}

TEST(PtyHarness, CountsBellsOutsideEscapeSequences) {
    // A BEL ending an OSC is part of the sequence; a bare one rings.
    PtyHarness h(shell("printf '\\033]0;title\\007A\\007B'; read x"));
    // The title sequence draws nothing, so A and B stand side by side. B comes after the bare BEL,
    // so the bell has been counted by the time the text is complete.
    ASSERT_TRUE(h.wait_for_text(1, "AB"));
    EXPECT_EQ(h.screen().bells(), 1);
}

// The expected status is the exit code and then the signal, with 0 for the one that does not
// apply: exit 3 gives {3, 0}, death by SIGTERM {0, SIGTERM}.
struct ExitCase {
    std::string script;
    ExitStatus expected;
};

TEST(PtyHarness, ReportsHowTheProgramEnded) {
    // $$ is the shell's own process id, so in the last two cases the shell itself dies of the
    // signal.
    const ExitCase cases[] = {
        {"exit 0", {0, 0}},
        {"exit 3", {3, 0}},
        {"kill -TERM $$", {0, SIGTERM}},
        {"kill -HUP $$", {0, SIGHUP}},
    };
    for (const auto& c : cases) {
        PtyHarness h(shell(c.script));
        ASSERT_TRUE(h.wait_for_exit()) << c.script;
        EXPECT_EQ(describe(*h.exit_status()), describe(c.expected)) << c.script;
    }
}

struct ModesCase {
    std::string script;
    std::string changed;  // a flag named in the difference, or "" for none
};

TEST(PtyHarness, SeesTerminalModesLeftBehind) {
    // The last case changes the modes and puts them back from stty -g, so it must count as no
    // change, just like true.
    const ModesCase cases[] = {
        {"true", ""},
        {"stty -echo", "ECHO"},
        {"stty raw", "ICANON"},
        {"stty -ixon", "IXON"},
        {"stty intr ^X", "VINTR"},
        {"saved=$(stty -g); stty raw -echo; stty \"$saved\"", ""},
    };
    for (const auto& c : cases) {
        PtyHarness h(shell(c.script));
        ASSERT_TRUE(h.wait_for_exit()) << c.script;
        const std::string difference = h.modes_changed();
        // With no flag named, the whole difference must be empty. Otherwise the named flag just
        // has to occur in it, since a command such as stty raw changes many flags at once.
        if (c.changed.empty())
            EXPECT_EQ(difference, "") << c.script;
        else
            EXPECT_NE(difference.find(c.changed), std::string::npos)
                << c.script << " gave: " << difference;
    }
}

TEST(PtyHarness, StartsWithTheChosenEnvironmentAndDirectory) {
    // Declared before the harness, the directory and the two variables below outlive the program
    // that uses them.
    const TempTree directory;
    // Both variables are set in the test process, where the program could inherit them. LINES has
    // to be gone without any option asking for it, FERRULE_GONE because remove_environment names
    // it.
    const ScopedEnv lines("LINES", "99");
    const ScopedEnv gone("FERRULE_GONE", "1");
    // The form ${NAME-none} prints none for an unset variable but nothing for an empty one, so it
    // tells removal from emptying.
    HarnessOptions options = shell(
        "printf '%s|%s|%s|%s|%s|%s\\n' \"$TERM\" \"$ESCDELAY\" \"${LINES-none}\" \"$LC_ALL\" "
        "\"$FERRULE_SET\" \"${FERRULE_GONE-none}\"; pwd; read x");
    options.term = "rxvt-unicode-256color";
    options.esc_delay_ms = 40;
    options.set_environment = {{"FERRULE_SET", "yes"}};
    options.remove_environment = {"FERRULE_GONE"};
    options.working_directory = directory.root();
    PtyHarness h(options);
    EXPECT_TRUE(h.wait_for_text(1, "rxvt-unicode-256color|40|none|C.UTF-8|yes|none"))
        << h.screen().glyph_picture(1, 2);
    EXPECT_TRUE(h.wait_for_text(2, directory.root())) << h.screen().glyph_picture(1, 2);
}

TEST(PtyHarness, ResizesTheTerminalAndTheProgramHearsOfIt) {
    // The trap is set before the first size is printed, so seeing 25 80 means that the handler is
    // in place. The shell runs a trap after its current command has ended, and the short sleep
    // keeps that delay to about 0.05 seconds.
    PtyHarness h(shell("trap 'stty size' WINCH; stty size; while :; do sleep 0.05; done"));
    ASSERT_TRUE(h.wait_for_text(1, "25 80")) << h.screen().glyph_picture(1, 3);
    h.resize(20, 60);
    // The harness's own screen has its new size as soon as resize returns; the program's answer
    // has to be waited for.
    EXPECT_EQ(h.screen().rows(), 20);
    EXPECT_EQ(h.screen().columns(), 60);
    EXPECT_TRUE(h.wait_for_text_anywhere("20 60")) << h.screen().glyph_picture();
}

TEST(PtyHarness, AnswersTheProgramsQueries) {
    // Device attributes: the terminal's reply arrives on the program's input.
    PtyHarness h(shell("stty raw -echo; printf '\\033[c'; head -c 3 | od -An -tx1; read x"));
    EXPECT_TRUE(h.wait_for_text_anywhere("1b 5b 3f")) << h.screen().glyph_picture(1, 3);
}

TEST(PtyHarness, DeliversKeysAndPacesALoneEsc) {
    {
        PtyHarness h(shell("stty raw -echo; od -An -tx1 -N3"));
        h.pause(std::chrono::milliseconds{0});
        // A key sent before stty has run would meet a line discipline that still holds input back
        // until a newline, so the test first waits for ICANON to go off.
        ASSERT_TRUE(
            h.wait_until([&] { return (h.process().current_modes().c_lflag & ICANON) == 0; }));
        // xterm sends ESC [ 1 5 ; 2 ~ for this key, and od reads just the first three bytes.
        h.press("Shift+F5");
        EXPECT_TRUE(h.wait_for_text_anywhere("1b 5b 31")) << h.screen().glyph_picture(1, 3);
    }
    {
        // One read gets what has arrived: the Esc alone, not Esc and the next key together.
        PtyHarness h(shell("stty raw -echo min 1; dd bs=16 count=1 2>/dev/null | od -An -tx1"));
        ASSERT_TRUE(
            h.wait_until([&] { return (h.process().current_modes().c_lflag & ICANON) == 0; }));
        h.press("Esc");
        h.type("x");
        ASSERT_TRUE(h.wait_for_exit());
        // The newline straight after 1b is the point: had x come in the same read, the line would
        // be 1b 78. Raw mode also turns output processing off, so no carriage return stands
        // between them.
        EXPECT_NE(h.output().find(" 1b\n"), std::string::npos) << h.output();
    }
}

TEST(PtyHarness, RunsTheProgramAsTheTerminalsForegroundJob) {
    {
        // Ctrl+C from the line discipline reaches it as SIGINT.
        PtyHarness h(shell("trap 'exit 7' INT; echo ready; while :; do sleep 0.05; done"));
        ASSERT_TRUE(h.wait_for_text(1, "ready"));
        h.type("\x03");
        ASSERT_TRUE(h.wait_for_exit());
        EXPECT_EQ(describe(*h.exit_status()), describe({7, 0}));
    }
    {
        // SIGTSTP stops it, as under a shell; SIGCONT resumes it.
        PtyHarness h(shell("echo ready; while :; do sleep 0.05; done"));
        ASSERT_TRUE(h.wait_for_text(1, "ready"));
        // The default action of SIGTSTP does not stop a process in an orphaned process group, so
        // this also requires that the program has a parent in its own session but outside its
        // group.
        h.signal(SIGTSTP);
        EXPECT_TRUE(h.wait_until([&] { return h.stopped(); }));
        h.signal(SIGCONT);
        EXPECT_TRUE(h.wait_until([&] { return !h.stopped(); }));
    }
}

TEST(PtyHarness, MeasuresTheProgramsCpuTime) {
    // The loop never sleeps or ends, so its CPU time keeps growing until the harness kills it.
    PtyHarness h(shell("while :; do :; done"));
    EXPECT_TRUE(h.wait_until([&] { return h.cpu_seconds() > 0.2; }));
}

TEST(PtyHarness, CanGiveStdinFromNullAndCaptureStderr) {
    // The script answers on stderr, so the test sees both options at once: the answer is notty
    // because /dev/null is no terminal, and it must turn up in error_output and not in output.
    HarnessOptions options =
        shell("if [ -t 0 ]; then echo tty >&2; else echo notty >&2; fi; exit 4");
    options.stdin_from_null = true;
    options.capture_stderr = true;
    PtyHarness h(options);
    ASSERT_TRUE(h.wait_for_exit());
    EXPECT_EQ(h.error_output(), "notty\n");
    EXPECT_EQ(h.output(), "");
    EXPECT_EQ(describe(*h.exit_status()), describe({4, 0}));
}

TEST(PtyHarness, RefusesAProgramThatCannotStart) {
    // The failure to start has to come out of the constructor, not later as an exit status.
    EXPECT_THROW(PtyHarness h(HarnessOptions{.program = "/nonexistent/program"}),
                 std::runtime_error);
}

TEST(PtyHarness, KillsTheProgramWhenItGoes) {
    pid_t pid;
    {
        PtyHarness h(shell("echo ready; while :; do sleep 0.05; done"));
        ASSERT_TRUE(h.wait_for_text(1, "ready"));
        // The id is copied out because the harness is gone when it is needed.
        pid = h.process().pid();
    }
    // Signal 0 sends nothing and just asks whether the process exists. A killed process that has
    // not been waited for still exists as a zombie, so ESRCH requires that the destructor has both
    // killed and reaped it.
    EXPECT_EQ(::kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH);
}

// xterm's key encoding as libvterm, an independent implementation of it, sends the keys.
struct VTermKeyCase {
    // The name is the spelling that key_bytes reads; key, character and modifiers say the same to
    // libvterm.
    std::string name;
    VTermKey key;
    std::uint32_t character;  // for text keys, with key VTERM_KEY_NONE
    int modifiers;
};

// Feeds one key to a fresh libvterm terminal and returns the bytes it would send to the program. A
// new terminal for each call keeps the cursor key mode of one case out of the next.
std::string libvterm_sends(const VTermKeyCase& c, bool application) {
    std::unique_ptr<VTerm, void (*)(VTerm*)> vt(vterm_new(25, 80), vterm_free);
    std::string out;
    // A lambda without captures can serve as the C callback, so the string to fill travels through
    // the user pointer.
    vterm_output_set_callback(
        vt.get(),
        [](const char* s, std::size_t n, void* user) {
            static_cast<std::string*>(user)->append(s, n);
        },
        &out);
    // libvterm needs a reset before a new terminal is used; the 1 asks for a hard one.
    vterm_screen_reset(vterm_obtain_screen(vt.get()), 1);
    // This turns on DECCKM, the application cursor keys, after which Up is sent as ESC O A and not
    // as ESC [ A.
    if (application) vterm_input_write(vt.get(), "\x1b[?1h", 5);
    const auto mod = static_cast<VTermModifier>(c.modifiers);
    if (c.key == VTERM_KEY_NONE)
        vterm_keyboard_unichar(vt.get(), c.character, mod);
    else
        vterm_keyboard_key(vt.get(), c.key, mod);
    return out;
}

TEST(KeyNames, XtermFormsAgreeWithLibvterm) {
    constexpr int S = VTERM_MOD_SHIFT, A = VTERM_MOD_ALT, C = VTERM_MOD_CTRL;
    // VTERM_KEY_FUNCTION gives an integer sum, which needs the cast back to VTermKey.
    const VTermKeyCase cases[] = {
        {"F1", VTermKey(VTERM_KEY_FUNCTION(1)), 0, 0},
        {"F4", VTermKey(VTERM_KEY_FUNCTION(4)), 0, 0},
        {"F5", VTermKey(VTERM_KEY_FUNCTION(5)), 0, 0},
        {"F10", VTermKey(VTERM_KEY_FUNCTION(10)), 0, 0},
        {"F12", VTermKey(VTERM_KEY_FUNCTION(12)), 0, 0},
        {"Shift+F1", VTermKey(VTERM_KEY_FUNCTION(1)), 0, S},
        {"Ctrl+F3", VTermKey(VTERM_KEY_FUNCTION(3)), 0, C},
        {"Alt+F2", VTermKey(VTERM_KEY_FUNCTION(2)), 0, A},
        {"Shift+F5", VTermKey(VTERM_KEY_FUNCTION(5)), 0, S},
        {"Ctrl+F10", VTermKey(VTERM_KEY_FUNCTION(10)), 0, C},
        {"Alt+F11", VTermKey(VTERM_KEY_FUNCTION(11)), 0, A},
        {"Ctrl+Shift+F12", VTermKey(VTERM_KEY_FUNCTION(12)), 0, C | S},
        {"Up", VTERM_KEY_UP, 0, 0},
        {"Down", VTERM_KEY_DOWN, 0, 0},
        {"Left", VTERM_KEY_LEFT, 0, 0},
        {"Right", VTERM_KEY_RIGHT, 0, 0},
        {"Ctrl+Right", VTERM_KEY_RIGHT, 0, C},
        {"Alt+Up", VTERM_KEY_UP, 0, A},
        {"Home", VTERM_KEY_HOME, 0, 0},
        {"End", VTERM_KEY_END, 0, 0},
        {"Ctrl+Home", VTERM_KEY_HOME, 0, C},
        {"Ins", VTERM_KEY_INS, 0, 0},
        {"Del", VTERM_KEY_DEL, 0, 0},
        {"PgUp", VTERM_KEY_PAGEUP, 0, 0},
        {"PgDn", VTERM_KEY_PAGEDOWN, 0, 0},
        {"Shift+Del", VTERM_KEY_DEL, 0, S},
        {"Ctrl+PgDn", VTERM_KEY_PAGEDOWN, 0, C},
        {"Enter", VTERM_KEY_ENTER, 0, 0},
        {"Tab", VTERM_KEY_TAB, 0, 0},
        {"Shift+Tab", VTERM_KEY_TAB, 0, S},
        {"Esc", VTERM_KEY_ESCAPE, 0, 0},
        {"Alt+Esc", VTERM_KEY_ESCAPE, 0, A},
        {"Alt+x", VTERM_KEY_NONE, 'x', A},
        {"Ctrl+a", VTERM_KEY_NONE, 'a', C},
        {"Ctrl+z", VTERM_KEY_NONE, 'z', C},
        {"q", VTERM_KEY_NONE, 'q', 0},
    };
    // Both modes are tried for each key, since Up must change with DECCKM while F5 must stay the
    // same.
    for (const bool application : {false, true})
        for (const auto& c : cases)
            EXPECT_EQ(key_bytes(c.name, KeyFamily::xterm, application),
                      libvterm_sends(c, application))
                << c.name << (application ? " with DECCKM" : "");
}

TEST(KeyNames, RefusesNamesItCannotReadAndKeysAFamilyDoesNotSend) {
    // Two kinds of refusal share one exception: names that cannot be read, such as Enterr, where a
    // match on the beginning alone would be wrong, and readable names for which the family has no
    // sequence, such as Ctrl+Up on the Linux console.
    const std::pair<std::string, KeyFamily> cases[] = {
        {"F13", KeyFamily::xterm},
        {"Hyper+F1", KeyFamily::xterm},
        {"Shift+1", KeyFamily::xterm},
        {"Ctrl+1", KeyFamily::xterm},
        {"Enterr", KeyFamily::xterm},
        {"Alt+F1", KeyFamily::linux_console},
        {"Ctrl+Up", KeyFamily::linux_console},
        {"Ctrl+Shift+F1", KeyFamily::rxvt},
    };
    for (const auto& [name, family] : cases)
        EXPECT_THROW(key_bytes(name, family), std::invalid_argument)
            << name << " on " << family_name(family);
}

}  // namespace
}  // namespace ferrule::test
