#pragma once
// A reader of ncdu's JSON export, written for the tests from the format's description: the
// header, then the tree of directories (arrays) and other entries (objects), names as the
// bytes they stand for.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace ferrule::sizewalk::test {

// One entry: its fields, numbers and flags as written, strings unescaped.
struct ExportedEntry {
    std::map<std::string, std::string> fields;  // "name", "asize", "read_error" ("true"), ...
    bool directory = false;
    std::vector<ExportedEntry> entries;  // a directory's

    std::string field(const std::string& key) const {
        const auto found = fields.find(key);
        return found == fields.end() ? "" : found->second;
    }
    std::int64_t number(const std::string& key) const {
        const std::string text = field(key);
        return text.empty() ? 0 : std::stoll(text);
    }
};

struct Export {
    int major = 0;
    int minor = 0;
    std::map<std::string, std::string> metadata;  // progname, progver, timestamp
    ExportedEntry root;
};

// Throws std::runtime_error, with where, on text that is not such an export.
Export read_export(const std::string& text);

}  // namespace ferrule::sizewalk::test
