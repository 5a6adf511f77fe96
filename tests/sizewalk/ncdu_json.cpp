/*
 * Parses the text of an export in one forward pass by recursive descent. A Reader holds the text
 * and a position that its methods move on, so they must be called in the order of the text;
 * read_export does so from the opening bracket to the check that nothing follows. Directories nest
 * by recursion, and text that breaks the expected form ends the parse with an exception.
 */
#include "tests/sizewalk/ncdu_json.h"

#include <stdexcept>
#include <string_view>

namespace ferrule::sizewalk::test {

namespace {

class Reader {
  public:
    explicit Reader(std::string_view text) : text_(text) {}

    void expect(char c) {
        skip_blanks();
        if (at_ >= text_.size() || text_[at_] != c) fail(std::string("expected '") + c + "'");
        ++at_;
    }
    // Passes blanks but leaves the character itself unread, so a caller can choose a branch and
    // still expect() it; false at the end of the text.
    bool next_is(char c) {
        skip_blanks();
        return at_ < text_.size() && text_[at_] == c;
    }
    // A string, number or literal, as text.
    std::string scalar() {
        skip_blanks();
        if (next_is('"')) return string();
        const std::size_t start = at_;
        // The search returns at_ itself only when a delimiter stands there, so "12,3" gives 12 and
        // leaves the comma for the caller.
        while (at_ < text_.size() && text_.find_first_of(",]}", at_) != at_ && text_[at_] != ' ' &&
               text_[at_] != '\n')
            ++at_;
        if (start == at_) fail("expected a value");
        return std::string(text_.substr(start, at_ - start));
    }
    std::map<std::string, std::string> object() {
        std::map<std::string, std::string> fields;
        expect('{');
        while (!next_is('}')) {
            // An empty map means the first field, which has no comma before it; after a trailing
            // comma string() finds no quote and fails.
            if (!fields.empty()) expect(',');
            const std::string key = string();
            expect(':');
            fields[key] = scalar();
        }
        expect('}');
        return fields;
    }
    // An array's first element holds the directory's own fields: [{"name":"d"},{"name":"f"}] is
    // directory d with one entry, f.
    ExportedEntry entry() {
        ExportedEntry entry;
        if (!next_is('[')) {
            entry.fields = object();
            return entry;
        }
        expect('[');
        entry.directory = true;
        entry.fields = object();
        while (!next_is(']')) {
            expect(',');
            entry.entries.push_back(this->entry());
        }
        expect(']');
        return entry;
    }
    void end() {
        skip_blanks();
        if (at_ != text_.size()) fail("text after the export");
    }

  private:
    [[noreturn]] void fail(const std::string& what) const {
        throw std::runtime_error(what + " at byte " + std::to_string(at_));
    }
    void skip_blanks() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\n' ||
                                      text_[at_] == '\r' || text_[at_] == '\t'))
            ++at_;
    }
    std::string string() {
        expect('"');
        std::string out;
        while (at_ < text_.size() && text_[at_] != '"') {
            char c = text_[at_++];
            if (c == '\\') {
                if (at_ >= text_.size()) fail("a string cut short");
                c = text_[at_++];
                switch (c) {
                    case 'b':
                        c = '\b';
                        break;
                    case 'f':
                        c = '\f';
                        break;
                    case 'n':
                        c = '\n';
                        break;
                    case 'r':
                        c = '\r';
                        break;
                    case 't':
                        c = '\t';
                        break;
                    case 'u': {
                        const auto code = static_cast<unsigned>(
                            std::stoul(std::string(text_.substr(at_, 4)), nullptr, 16));
                        if (code >= 0x80) fail("an escape beyond ASCII");
                        c = static_cast<char>(code);
                        at_ += 4;
                        break;
                    }
                    default:
                        break;  // '"', '\\', '/'
                }
            } else if (static_cast<unsigned char>(c) < 0x20) {
                // Without the cast, bytes from 0x80 up would be negative where char is signed and
                // be refused here.
                fail("a control character in a string");
            }
            out += c;
        }
        expect('"');
        return out;
    }

    // A view, not a copy: the text must outlive the Reader, as read_export's parameter does.
    std::string_view text_;
    std::size_t at_ = 0;
};

}  // namespace

Export read_export(const std::string& text) {
    Reader reader(text);
    Export exported;
    reader.expect('[');
    exported.major = std::stoi(reader.scalar());
    reader.expect(',');
    exported.minor = std::stoi(reader.scalar());
    reader.expect(',');
    exported.metadata = reader.object();
    reader.expect(',');
    if (!reader.next_is('[')) throw std::runtime_error("the root is not a directory");
    exported.root = reader.entry();
    reader.expect(']');
    reader.end();
    return exported;
}

}  // namespace ferrule::sizewalk::test
