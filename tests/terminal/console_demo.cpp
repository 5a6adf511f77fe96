// A console program of the test suite's own, run on the real terminal: it draws known cells
// and shows the keys it reads, so the terminal layer can be checked against exact
// expectations. The mode is the first argument:
//
//   glyphs   bytes 0-255 in rows 1-16 (16 a row, columns 1-16); row 18: text written with
//            control characters in it
//   colours  attributes 0-255 in the same layout, each cell an "X"
//   bright   colours, with bright backgrounds switched on
//   keys     each key read shown on row 1 ("key 00 3B" or "key 61"), the count on row 2;
//            'q' ends
//   cursor   the cursor at row 12, column 40; 'h' hides it, 's' shows it, 'm' moves it to
//            row 20, column 70
//   idle     nothing but polling for keys
//   error    a run-time error (5) at the first key
//   throw    an exception out of the program at the first key
//   abort    abort() at the first key
//   memory   at the first key, its address space limited to a little more than it uses, then
//            memory asked for until there is none
//
// Every mode writes its name on row 25 once its screen is up. Esc or 'q' ends all but keys.
// Ctrl+C ends at once (immediate break), with status 130.

#include <sys/resource.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"
#include "platform/terminal/program.h"

namespace {

using namespace ferrule;
using ferrule::terminal::ProgramInfo;
using ferrule::terminal::run_program;

constexpr ProgramInfo kInfo{"console_demo", "1.0.0",
                            "usage: console_demo glyphs|colours|bright|keys|cursor|idle|error|"
                            "throw|abort|memory\n"};

std::span<std::uint8_t, kScreenBytes> shown_memory() {
    return text_screen_memory(displayed_segment());
}

void show_mode(std::string_view mode) {
    locate(25, 1);
    write_text(mode);
}

// Byte b at row b / 16 + 1, column b % 16 + 1, in `attribute` (or in attribute b).
void draw_table(std::uint8_t character, int attribute) {
    auto memory = shown_memory();
    for (int b = 0; b < 256; ++b) {
        const int offset = cell_offset(b / 16 + 1, b % 16 + 1);
        memory[offset] = character == 0 ? static_cast<std::uint8_t>(b) : character;
        memory[offset + 1] = static_cast<std::uint8_t>(attribute < 0 ? b : attribute);
    }
}

std::string wait_for_any_key() {
    for (;;)
        if (std::string key = read_key(); !key.empty()) return key;
}

void until_done() {
    for (;;) {
        const std::string key = wait_for_any_key();
        if (key == "\x1b" || key == "q") return;
    }
}

std::string hex(std::string_view bytes) {
    std::string out;
    char digits[4];
    for (char c : bytes) {
        std::snprintf(digits, sizeof digits, out.empty() ? "%02X" : " %02X",
                      static_cast<unsigned char>(c));
        out += digits;
    }
    return out;
}

void show_keys() {
    int count = 0;
    for (;;) {
        const std::string key = wait_for_any_key();
        if (key == "q") return;
        ++count;
        locate(1, 1);
        write_text("key " + hex(key) + "   ");
        locate(2, 1);
        write_text("count " + std::to_string(count));
    }
}

void move_cursor_on_keys() {
    locate(12, 40);
    for (;;) {
        const std::string key = wait_for_any_key();
        if (key == "\x1b" || key == "q") return;
        if (key == "h") set_cursor_visible(false);
        if (key == "s") set_cursor_visible(true);
        if (key == "m") locate(20, 70);
    }
}

// Runs out of memory for real, within a limit of its own so the machine's memory is not.
void exhaust_memory() {
    std::ifstream statm("/proc/self/statm");
    unsigned long pages = 0;
    statm >> pages;
    const rlim_t limit = pages * 4096 + (64 << 20);
    const rlimit address_space{limit, limit};
    if (setrlimit(RLIMIT_AS, &address_space) != 0) std::abort();
    std::vector<std::unique_ptr<char[]>> blocks;
    for (;;) blocks.push_back(std::make_unique<char[]>(1 << 20));
}

void run(std::string_view mode) {
    if (mode == "glyphs") {
        draw_table(0, kDefaultAttribute);
        locate(18, 1);
        write_text(std::string_view("\x1b[31m\x07\r\n\b\t\0\x7f\x9b", 13));
    } else if (mode == "colours") {
        draw_table('X', -1);
    } else if (mode == "bright") {
        enable_bright_backgrounds();
        draw_table('X', -1);
    }
    show_mode(mode);
    if (mode == "keys") return show_keys();
    if (mode == "cursor") return move_cursor_on_keys();
    if (mode == "error") {
        wait_for_any_key();
        set_colors(99);  // out of range: run-time error 5
    }
    if (mode == "throw") {
        wait_for_any_key();
        throw std::runtime_error("console_demo: thrown on purpose");
    }
    if (mode == "abort") {
        wait_for_any_key();
        std::abort();
    }
    if (mode == "memory") {
        wait_for_any_key();
        exhaust_memory();
    }
    until_done();
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "glyphs";
    return run_program(argc, argv, kInfo, BreakMode::immediate, [&] { run(mode); });
}
