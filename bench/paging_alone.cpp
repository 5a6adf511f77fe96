// What a walk on a terminal costs before it walks anything: PAGES page prompts, each a page
// of 18 new report lines and "Press any key to continue..." on the bottom row, then a wait
// for one key, and at the end "Press any key to exit." and one key more. It reads no disk
// and formats nothing, so the benchmark's terminal, its pseudo-terminal and the wake-ups on
// both sides are all it measures: the floor of sizewalk's terminal figure for that many
// prompts.
//
//   paging_alone PAGES

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr int kLinesPerPage = 18;

// The terminal in raw mode while the program runs, as it was when it ends.
class RawTerminal {
  public:
    RawTerminal() : saved_ok_(::tcgetattr(0, &saved_) == 0) {
        if (!saved_ok_) return;
        termios raw = saved_;
        ::cfmakeraw(&raw);
        ::tcsetattr(0, TCSANOW, &raw);
    }
    ~RawTerminal() {
        if (saved_ok_) ::tcsetattr(0, TCSANOW, &saved_);
    }
    RawTerminal(const RawTerminal&) = delete;
    RawTerminal& operator=(const RawTerminal&) = delete;

  private:
    termios saved_{};
    bool saved_ok_ = false;
};

bool write_all(const std::string& text) {
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(1, text.data() + done, text.size() - done);
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Sleeps in poll for a key, as sizewalk does, and takes it.
bool one_key() {
    pollfd key{};
    key.fd = 0;
    key.events = POLLIN;
    char c = 0;
    return ::poll(&key, 1, -1) == 1 && ::read(0, &c, 1) == 1;
}

// A page as sizewalk's screen sends it after a page turn: each row moved to and written in
// the report's colours, figures that change from page to page, and the prompt below.
std::string page(long number, const char* status) {
    std::string out;
    char line[128];
    for (int row = 0; row < kLinesPerPage; ++row) {
        std::snprintf(line, sizeof line,
                      "\x1b[%d;4H\x1b[97;44m%4ld  %11ld  W:\\TOP%ld\\Mid%d\\leaf%ld\x1b[K", row + 4,
                      (number + row) % 100, (number * 7919 + row) % 10'000'000, number % 50, row,
                      (number + row) % 50);
        out += line;
    }
    std::snprintf(line, sizeof line, "\x1b[25;4H\x1b[30;46m%s", status);
    out += line;
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    const long pages = argc == 2 ? std::strtol(argv[1], nullptr, 10) : -1;
    if (pages < 0) {
        std::fprintf(stderr, "usage: paging_alone PAGES\n");
        return 2;
    }
    const RawTerminal raw;
    if (!write_all("\x1b[?25l\x1b[2J")) return 1;
    for (long n = 0; n < pages; ++n)
        if (!write_all(page(n, "\x1b[97m\u25ba\x1b[30m Press any key to continue...")) ||
            !one_key())
            return 1;
    if (!write_all(page(pages, "  Press any key to exit.        ")) || !one_key()) return 1;
    write_all("\x1b[0m\x1b[?25h\x1b[2J\x1b[H");
    return 0;
}
