#include "sizewalk/progress_line.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <cwchar>

#include "platform/dos/host_names.h"
#include "platform/text_output.h"
#include "platform/write_fully.h"
#include "sizewalk/number_format.h"

namespace ferrule::sizewalk {

namespace {

constexpr std::int64_t kNanoseconds = 1'000'000'000;
constexpr std::int64_t kFirstAfter = kNanoseconds;     // a short walk shows none
constexpr std::int64_t kInterval = kNanoseconds / 10;  // at most ten lines a second
constexpr int kUnknownWidth = 80;
constexpr std::string_view kCut = "...";
constexpr std::string_view kToLineEnd = "\x1B[K";
// Wide enough for any 64-bit figure with its commas.
constexpr std::string_view kFigureFormat = "###,###,###,###,###,###,###";

// The coarse clock is read from memory the kernel keeps up to date, with no system call: cheap
// enough for every directory, and fine enough for ten lines a second.
std::int64_t now() {
    timespec at{};
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &at);
    return static_cast<std::int64_t>(at.tv_sec) * kNanoseconds + at.tv_nsec;
}

std::string figure(std::int64_t value) {
    std::string text = format_number(value, kFigureFormat);
    text.erase(0, text.find_first_not_of(' '));
    return text;
}

int terminal_columns(int fd) {
    winsize size{};
    if (::ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return kUnknownWidth;
    return size.ws_col;
}

// The columns the character of `text` at `at` takes (its start byte); 1 for any it cannot
// tell.
int columns_of(std::string_view text, std::size_t at, bool utf8) {
    if (!utf8) return 1;
    std::mbstate_t state{};
    wchar_t character = 0;
    const std::size_t got = std::mbrtowc(&character, text.data() + at, text.size() - at, &state);
    if (got == 0 || got > text.size() - at) return 1;
    return std::max(::wcwidth(character), 0);
}

// Where the end of `text` that takes at most `room` columns starts.
std::size_t start_of_end(std::string_view text, int room, bool utf8) {
    std::size_t start = text.size();
    int used = 0;
    while (start > 0) {
        std::size_t at = start - 1;
        // A UTF-8 character starts at a byte that is not 10xxxxxx.
        while (utf8 && at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
        used += columns_of(text, at, utf8);
        if (used > room) break;
        start = at;
    }
    return start;
}

}  // namespace

std::string progress_text(const ProgressFigures& figures, std::string_view host_path, int columns,
                          bool utf8) {
    std::string text = figure(figures.entries) + " entries, " + figure(figures.bytes) + " bytes, " +
                       figure(figures.directories) + " directories: ";
    const int room = std::max(columns - 1, 0);
    // The figures are ASCII: a byte is a column.
    if (text.size() >= static_cast<std::size_t>(room)) {
        text.resize(static_cast<std::size_t>(room));
        return text;
    }
    std::string path;
    dos::append_printable_name(path, host_path, utf8);
    const int path_room = room - static_cast<int>(text.size());
    const std::size_t whole = start_of_end(path, path_room, utf8);
    if (whole == 0) return text + path;
    if (path_room <= static_cast<int>(kCut.size())) return text;
    text += kCut;
    text.append(path, start_of_end(path, path_room - static_cast<int>(kCut.size()), utf8));
    return text;
}

ProgressLine::ProgressLine(bool quiet, bool report_on_standard_output)
    : shown_(!quiet && ::isatty(STDERR_FILENO) &&
             !(report_on_standard_output && ::isatty(STDOUT_FILENO))),
      utf8_(utf8_locale()),
      next_at_(now() + kFirstAfter) {}

ProgressLine::~ProgressLine() {
    if (written_) write_fully(STDERR_FILENO, std::string("\r").append(kToLineEnd));
}

bool ProgressLine::counted(const DirectoryCount& count) {
    if (!shown_) return false;
    ++figures_.directories;
    if (count.entries_known) figures_.entries += count.entries;
    if (count.bytes_known) figures_.bytes += count.bytes;
    const std::int64_t at = now();
    if (at < next_at_) return false;
    next_at_ = at + kInterval;
    return true;
}

void ProgressLine::show(std::string_view host_path) {
    std::string line = "\r";
    line += progress_text(figures_, host_path, terminal_columns(STDERR_FILENO), utf8_);
    line += kToLineEnd;
    // A terminal that takes no more is no reason to stop the walk: the line is only a sign.
    write_fully(STDERR_FILENO, line);
    written_ = true;
}

}  // namespace ferrule::sizewalk
