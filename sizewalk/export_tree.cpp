/*
 * Turns the reader's items into the steps a walk of the same tree would give, dropping those that
 * add nothing to a line. A stack mirrors the open directories, and its top decides whether the
 * items met next count at all.
 */
#include "sizewalk/export_tree.h"

#include <fnmatch.h>

#include <optional>
#include <string_view>

namespace ferrule::sizewalk {

namespace {

// The roots of other file systems, as ncdu and sizewalk mark them: counted, not walked.
bool other_file_system(std::string_view why) {
    return why == "othfs" || why == "otherfs" || why == "kernfs";
}

}  // namespace

// A mark in the export goes before the patterns: an entry marked "othfs" is counted even when its
// name matches one of them.
ExportTree::Role ExportTree::role_of(const EntryInfo& info, bool directory) const {
    if (!info.excluded.empty())
        return other_file_system(info.excluded) ? Role::counted : Role::left_out;
    for (const std::string& pattern : excluded_)
        if (::fnmatch(pattern.c_str(), info.name.c_str(), 0) == 0) return Role::left_out;
    return directory ? Role::walked : Role::counted;
}

std::optional<ExportTree::Step> ExportTree::directory() {
    const EntryInfo& info = reader_.info();
    // An empty stack means the root, which gets its line whatever its mark or name.
    if (levels_.empty()) {
        levels_.push_back({true, !info.read_error});
        return Step::line;
    }
    // Below a directory that does not count, everything is left out, which silences the whole
    // subtree level by level.
    const Role role = levels_.back().counts ? role_of(info, true) : Role::left_out;
    const bool line = role == Role::walked;
    // Pushed even for a directory left out, since its end will pop a level all the same. An
    // unreadable directory has a line, but its entries do not count.
    levels_.push_back({line, line && !info.read_error});
    if (role == Role::left_out) return std::nullopt;
    entry_bytes_ = 0;
    entry_bytes_known_ = true;
    return line ? Step::line : Step::entry;
}

std::optional<ExportTree::Step> ExportTree::file() {
    const EntryInfo& info = reader_.info();
    if (!levels_.back().counts) return std::nullopt;
    const Role role = role_of(info, false);
    if (role == Role::left_out) return std::nullopt;
    entry_bytes_known_ = !info.read_error;
    // The root of another file system adds an entry of 0 known bytes; after a read error the 0
    // only fills the place of an unknown size.
    entry_bytes_ = entry_bytes_known_ && info.excluded.empty() ? info.asize : 0;
    return Step::entry;
}

ExportTree::Step ExportTree::next() {
    for (;;) {
        switch (reader_.next()) {
            case ExportReader::Item::directory:
                if (const std::optional<Step> step = directory()) return *step;
                break;
            case ExportReader::Item::file:
                if (const std::optional<Step> step = file()) return *step;
                break;
            case ExportReader::Item::end_of_directory: {
                // Read before the pop, which destroys the level; a directory without a line ends
                // silently.
                const bool line = levels_.back().line;
                levels_.pop_back();
                if (line) return Step::leave;
                break;
            }
            case ExportReader::Item::end:
                return Step::end;
            case ExportReader::Item::fault:
                return Step::fault;
        }
    }
}

}  // namespace ferrule::sizewalk
