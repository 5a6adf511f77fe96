/*
 * Parses the JSON text of an export in one forward pass, looking one byte ahead, and hands it out
 * as directories, files and ends of directories. ExportBytes supplies the bytes piece by piece and
 * can copy each piece to a second descriptor; ExportReader does the parsing on top of it.
 * read_header has to come first, then next until it gives end or fault. Parsing steps give false
 * on a fault, whose text is kept in `fault_`, and `info_` is reset for each entry.
 */
#include "sizewalk/export_reader.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>

#include "platform/utf8.h"
#include "platform/write_fully.h"

namespace ferrule::sizewalk {

namespace {

constexpr std::size_t kPiece = 64 * 1024;
constexpr std::int64_t kMajorVersion = 1;

bool is_blank(int c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

bool is_digit(int c) {
    return c >= '0' && c <= '9';
}

// The characters of a number or a literal, as a value read past may have them.
bool is_bare(int c) {
    return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '+' ||
           c == '-' || c == '.';
}

int hex_digit(int c) {
    if (is_digit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string at_byte(std::int64_t offset) {
    return " at byte " + std::to_string(offset);
}

}  // namespace

ExportBytes::ExportBytes(int fd, int copy_fd) : fd_(fd), copy_fd_(copy_fd) {}

bool ExportBytes::refill() {
    // Counts the old piece before it is replaced, so consumed_ is the number of bytes ahead of the
    // new one. After the end the buffer is empty, and asking again adds nothing.
    consumed_ += static_cast<std::int64_t>(buffer_.size());
    at_ = 0;
    buffer_.resize(kPiece);
    ssize_t got = 0;
    do {
        got = ::read(fd_, buffer_.data(), buffer_.size());
    } while (got < 0 && errno == EINTR);
    if (got <= 0) {
        // Stays 0 at a plain end of input; that is how fail tells "cut short" from "cannot read".
        if (got < 0) error_ = errno;
        buffer_.clear();
        return false;
    }
    buffer_.resize(static_cast<std::size_t>(got));
    if (copy_fd_ >= 0) {
        // A piece that could not be copied is not parsed either: the input ends here with error_
        // set, as after a failed read.
        error_ = write_fully(copy_fd_, std::string_view(buffer_.data(), buffer_.size()));
        if (error_ != 0) {
            buffer_.clear();
            return false;
        }
    }
    return true;
}

// Gives the next byte that is not a blank without taking it; negative when there is none.
int ExportReader::next_byte() {
    while (is_blank(in_.peek())) in_.take();
    return in_.peek();
}

// Gives false in every case, so that callers can return it directly. An earlier fault is kept,
// since it lies nearer the cause.
bool ExportReader::fail(std::string_view expected) {
    if (!fault_.empty()) return false;
    if (in_.peek() >= 0)
        fault_ = "not an export: expected " + std::string(expected) + at_byte(in_.offset());
    else if (in_.error() != 0)
        fault_ = std::string("cannot read: ") + std::strerror(in_.error());
    else
        fault_ = "cut short at byte " + std::to_string(in_.offset());
    return false;
}

bool ExportReader::skip_blanks_then(int wanted, std::string_view what) {
    if (next_byte() != wanted) return fail(what);
    in_.take();
    return true;
}

bool ExportReader::read_header() {
    std::int64_t major = 0;
    std::int64_t minor = 0;
    if (!skip_blanks_then('[', "'['")) return false;
    const std::int64_t major_at = in_.offset();
    if (!read_size(major)) return false;
    if (major != kMajorVersion) {
        fault_ = "not an export: format " + std::to_string(major) + ", not 1" + at_byte(major_at);
        return false;
    }
    if (!skip_blanks_then(',', "','") || !read_size(minor) || !skip_blanks_then(',', "','"))
        return false;
    // The metadata (progname, progver, timestamp) is not needed for the report.
    if (next_byte() == '{' && (!skip_value() || !skip_blanks_then(',', "','"))) return false;
    return true;
}

// Ends the stream: with place_ at done, later calls of next give the fault again. The text must
// not stay empty, as next would then report a proper end.
ExportReader::Item ExportReader::faulted() {
    place_ = Place::done;
    if (fault_.empty()) fail("more");
    return Item::fault;
}

// After the header, [{"name":"/a"},{"name":"b","asize":5}]] gives directory, file,
// end_of_directory and end. One state serves directories of any depth; depth_ tells when the root
// closes.
ExportReader::Item ExportReader::next() {
    switch (place_) {
        case Place::done:
            return fault_.empty() ? Item::end : Item::fault;
        case Place::root:
            if (!skip_blanks_then('[', "the root directory") || !read_info()) return faulted();
            // Set only after read_info, because check_name takes depth 0 for the root, whose name
            // may be a whole path.
            depth_ = 1;
            place_ = Place::in_directory;
            return Item::directory;
        case Place::in_directory: {
            const int c = next_byte();
            if (c == ',') {
                in_.take();
                return entry_after_comma();
            }
            if (c != ']') {
                fail("',' or ']'");
                return faulted();
            }
            in_.take();
            if (--depth_ == 0) place_ = Place::after_root;
            return Item::end_of_directory;
        }
        case Place::after_root:
            if (!skip_blanks_then(']', "']'")) return faulted();
            // Looking for text after the export also reads the input to its end, so the copy of a
            // pipe is complete.
            if (next_byte() >= 0)
                fault_ = "not an export: text after the export" + at_byte(in_.offset());
            // A failed read looks like the end of the text too, and must not pass for one.
            if (in_.error() != 0) fail("the end");
            place_ = Place::done;
            return fault_.empty() ? Item::end : Item::fault;
    }
    return faulted();
}

ExportReader::Item ExportReader::entry_after_comma() {
    const int c = next_byte();
    if (c == '[') {
        in_.take();
        if (!read_info()) return faulted();
        ++depth_;
        return Item::directory;
    }
    if (c != '{') {
        fail("an entry");
        return faulted();
    }
    return read_info() ? Item::file : faulted();
}

// Fields may come in any order, and for one given twice the later value stands. Only the name is
// required.
bool ExportReader::read_info() {
    info_ = EntryInfo{};
    const std::int64_t start = in_.offset();
    bool named = false;
    if (!skip_blanks_then('{', "'{'")) return false;
    if (next_byte() == '}') {
        in_.take();
    } else {
        for (;;) {
            std::string key;
            if (!read_string(key) || !skip_blanks_then(':', "':'")) return false;
            named = named || key == "name";
            if (!read_field(key)) return false;
            const int c = next_byte();
            in_.take();
            if (c == '}') break;
            if (c != ',') return fail("',' or '}'");
        }
    }
    if (!named) {
        fault_ = "not an export: an entry without a name" + at_byte(start);
        return false;
    }
    return check_name(start);
}

// Below the root a name is one file name: a "/" or a NUL in it would name another place.
bool ExportReader::check_name(std::int64_t start) {
    if (depth_ == 0) return true;
    // The length 2 is needed: without it the view would stop before the NUL.
    if (!info_.name.empty() &&
        info_.name.find_first_of(std::string_view("/\0", 2)) == std::string::npos)
        return true;
    fault_ = "not an export: a name that is not a file name" + at_byte(start);
    return false;
}

bool ExportReader::read_field(const std::string& key) {
    if (key == "name") return read_string(info_.name);
    if (key == "asize") return read_size(info_.asize);
    if (key == "read_error") return read_literal(info_.read_error);
    if (key == "excluded") return read_string(info_.excluded);
    // A field not needed here is still parsed, to find where it ends.
    return skip_value();
}

// Bytes other than escapes are copied as they are, with no check that they form UTF-8.
bool ExportReader::read_string(std::string& out) {
    out.clear();
    if (!skip_blanks_then('"', "a string")) return false;
    for (;;) {
        const int c = in_.peek();
        if (c < 0) return fail("'\"'");
        in_.take();
        if (c == '"') return true;
        if (c != '\\') {
            out += static_cast<char>(c);
        } else if (!read_escape(out)) {
            return false;
        }
    }
}

// Expects the backslash to be taken already. The two tables match by position: "n" is at 5 in
// kFrom, and the line feed at 5 in kTo.
bool ExportReader::read_escape(std::string& out) {
    constexpr std::string_view kFrom = "\"\\/bfnrt";
    constexpr std::string_view kTo = "\"\\/\b\f\n\r\t";
    const int c = in_.peek();
    if (const auto at = kFrom.find(static_cast<char>(c)); c >= 0 && at != std::string_view::npos) {
        in_.take();
        out += kTo[at];
        return true;
    }
    if (c != 'u') return fail("an escape");
    in_.take();
    std::uint32_t code = 0;
    if (!read_hex(code)) return false;
    // A character beyond the first 65536 comes as a pair of halves, "\uD800" to "\uDBFF" and
    // then "\uDC00" to "\uDFFF".
    if (code >= 0xD800 && code < 0xDC00 && in_.peek() == '\\') {
        in_.take();
        std::uint32_t low = 0;
        if (in_.peek() != 'u') return fail("the second half of a pair");
        in_.take();
        if (!read_hex(low)) return false;
        if (low < 0xDC00 || low > 0xDFFF) return fail("the second half of a pair");
        // Each half carries 10 bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
    }
    append_utf8(out, static_cast<char32_t>(code));
    return true;
}

// Adds four digits to what `code` holds, so the caller must pass 0.
bool ExportReader::read_hex(std::uint32_t& code) {
    for (int digits = 0; digits < 4; ++digits) {
        const int value = hex_digit(in_.peek());
        if (value < 0) return fail("a hexadecimal digit");
        in_.take();
        code = code * 16 + static_cast<std::uint32_t>(value);
    }
    return true;
}

bool ExportReader::read_size(std::int64_t& out) {
    out = 0;
    if (!is_digit(next_byte())) return fail("a size in bytes");
    for (int c = in_.peek(); is_digit(c); c = in_.peek()) {
        const int digit = c - '0';
        // Tested before multiplying, as signed overflow is undefined. After 922337203685477580 a 7
        // still fits and gives the largest value; an 8 is refused.
        if (out > (std::numeric_limits<std::int64_t>::max() - digit) / 10)
            return fail("a size within 64 bits");
        out = out * 10 + digit;
        in_.take();
    }
    // Refuses "12.5" and "1e3", which would otherwise be read as 12 and 1.
    if (is_bare(in_.peek())) return fail("a size in whole bytes");
    return true;
}

bool ExportReader::read_literal(bool& out) {
    std::string word;
    if (!is_bare(next_byte())) return fail("true or false");
    for (int c = in_.peek(); is_bare(c); c = in_.peek()) {
        word += static_cast<char>(c);
        in_.take();
    }
    if (word != "true" && word != "false") return fail("true or false");
    out = word == "true";
    return true;
}

bool ExportReader::skip_scalar() {
    if (next_byte() == '"') return read_string(scratch_);
    // The form of a number or literal that is read past is not checked, only its characters.
    if (!is_bare(in_.peek())) return fail("a value");
    while (is_bare(in_.peek())) in_.take();
    return true;
}

bool ExportReader::read_key() {
    return read_string(scratch_) && skip_blanks_then(':', "':'");
}

// Reads past one value of any shape, its nesting kept in closers_, not on the stack.
bool ExportReader::skip_value() {
    // Each turn of the outer loop starts where a value must stand. For {"a":[1,2]} closers_ grows
    // to "}" and "]", the comma leads to another turn for 2, and then both closers are taken off.
    closers_.clear();
    for (;;) {
        const int c = next_byte();
        if (c == '{' || c == '[') {
            in_.take();
            closers_.push_back(c == '{' ? '}' : ']');
            // An empty object or array has no value to read, so it goes straight on to the loop
            // that takes its closer.
            if (next_byte() != closers_.back()) {
                if (closers_.back() == '}' && !read_key()) return false;
                continue;
            }
        } else if (!skip_scalar()) {
            return false;
        }
        // What ends after this value, up to the next one or the end of the outermost.
        for (;;) {
            if (closers_.empty()) return true;
            const int d = next_byte();
            if (d == closers_.back()) {
                in_.take();
                closers_.pop_back();
                continue;
            }
            if (d != ',') return fail(closers_.back() == '}' ? "',' or '}'" : "',' or ']'");
            in_.take();
            if (closers_.back() == '}' && !read_key()) return false;
            break;
        }
    }
}

}  // namespace ferrule::sizewalk
