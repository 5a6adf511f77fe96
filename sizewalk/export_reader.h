#pragma once
// A reader of the ncdu JSON export (format 1.x: [1,minor,{metadata},[{root},entries...]]),
// as sizewalk -o and ncdu -o write it, item by item as the text comes: it holds one entry's
// information at a time, and its own place in the tree as a count, so that neither the size
// of the file nor the depth of the tree weighs on memory or on the stack.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ferrule::sizewalk {

// The information of an entry, or of a directory (the first object of its array): the fields
// the report uses; any other field is read past.
struct EntryInfo {
    std::string name;  // the bytes it stands for, escapes undone
    std::int64_t asize = 0;
    bool read_error = false;
    std::string excluded;  // "" when not excluded, else why: "pattern", "othfs", ...
};

// Where the text comes from: read() of a descriptor in large pieces, counting the bytes.
class ExportBytes {
  public:
    // Reads `fd`, which stays the caller's; `copy_fd` (when not -1) gets every byte read, so
    // that text from a pipe can be read a second time.
    ExportBytes(int fd, int copy_fd);

    // The next byte, without taking it; -1 at the end of the text or after a failed read.
    int peek() {
        if (at_ == buffer_.size() && !refill()) return -1;
        return static_cast<unsigned char>(buffer_[at_]);
    }
    void take() { ++at_; }
    // How many bytes come before the next one.
    std::int64_t offset() const { return consumed_ + static_cast<std::int64_t>(at_); }
    // The errno of a failed read or copy, or 0.
    int error() const { return error_; }

  private:
    bool refill();

    int fd_;
    int copy_fd_;
    std::vector<char> buffer_;
    std::size_t at_ = 0;
    std::int64_t consumed_ = 0;
    int error_ = 0;
};

class ExportReader {
  public:
    enum class Item {
        directory,         // an array begins; info() is its information
        file,              // an entry that is not a directory; info() is it
        end_of_directory,  // the array of the directory begun last ends
        end,               // the export ends, and nothing follows it
        fault,             // not an export, or cut short: fault() says how, and where
    };

    explicit ExportReader(ExportBytes& bytes) : in_(bytes) {}

    // Reads the header up to the root directory; false on a fault.
    bool read_header();
    // The next item of the tree; after the end or a fault, the same again.
    Item next();

    const EntryInfo& info() const { return info_; }
    const std::string& fault() const { return fault_; }

  private:
    enum class Place { root, in_directory, after_root, done };

    Item entry_after_comma();
    Item faulted();
    bool read_info();
    bool check_name(std::int64_t start);
    bool read_field(const std::string& key);
    bool read_string(std::string& out);
    bool read_escape(std::string& out);
    bool read_hex(std::uint32_t& code);
    bool read_size(std::int64_t& out);
    bool read_literal(bool& out);
    bool skip_value();
    bool skip_scalar();
    bool read_key();
    bool skip_blanks_then(int wanted, std::string_view what);
    bool fail(std::string_view expected);
    int next_byte();

    ExportBytes& in_;
    EntryInfo info_;
    std::string fault_;
    Place place_ = Place::root;
    std::size_t depth_ = 0;      // arrays of directories open
    std::vector<char> closers_;  // of the values being read past, innermost last
    std::string scratch_;        // the keys of the values being read past
};

}  // namespace ferrule::sizewalk
