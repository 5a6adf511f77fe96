/*
 * Makes a report from an export whose figures were gathered beforehand. The root's host name first
 * gives the DOS path the report starts from; then the descriptor is read again and each line step
 * of the tree is paired, in order, with the next count. The DOS path and the host names grow
 * together on entering a directory and are cut back together on leaving it, and the line writers
 * see the host names through a pointer in the shared state.
 */
#include "sizewalk/export_report.h"

#include <cstddef>
#include <utility>
#include <vector>

#include "platform/dos/drives.h"
#include "platform/dos/host_names.h"
#include "sizewalk/export_input.h"
#include "sizewalk/export_reader.h"
#include "sizewalk/export_tree.h"
#include "sizewalk/tree_walk.h"
#include "sizewalk/unreadable_directories.h"

namespace ferrule::sizewalk {

namespace {

// The DOS form of `below` (host names joined by "/"), after "\".
void append_dos_names(std::string& out, const std::string& below) {
    if (below.empty()) return;
    out += '\\';
    for (char& c : out.append(dos::display_name(below)))
        if (c == '/') c = '\\';
}

// The host path the line writers name the directory being reported by, for as long as the
// lines are written.
class ExportedNames {
  public:
    // The destructor clears the pointer also when WalkAbandoned passes through, so the state never
    // points at a string that is gone. A copy would clear it too early, hence none is allowed.
    explicit ExportedNames(ReportState& state) : state_(state) { state_.exported_below = &below; }
    ~ExportedNames() { state_.exported_below = nullptr; }
    ExportedNames(const ExportedNames&) = delete;
    ExportedNames& operator=(const ExportedNames&) = delete;

    std::string below;

  private:
    ReportState& state_;
};

std::string changed_at(const ExportBytes& bytes) {
    return "changed since it was first read, at byte " + std::to_string(bytes.offset());
}

// Enters a directory below the root: its name ends the DOS path and the host names.
void enter(std::string& path, std::string& below, const std::string& name) {
    dos::append_display_name(path, name);
    path += '\\';
    if (!below.empty()) below += '/';
    below += name;
}

}  // namespace

void take_export_root(ReportState& state) {
    std::string root = state.imported->root_name;
    while (root.size() > 1 && root.ends_with('/')) root.pop_back();
    // Only an absolute name is looked up among the drives; a relative one such as "src/lib" goes
    // whole below C:.
    const auto held =
        root.starts_with('/') ? dos::drive_holding(root) : std::optional<dos::HeldDirectory>();
    std::string dos_root = {held ? held->drive : 'C', ':'};
    append_dos_names(dos_root, held ? held->below : root.substr(root.starts_with('/') ? 1 : 0));
    state.host_argument = root;
    state.host_directory = root;
    state.drive_text = dos_root;
    state.report_root = dos_root + "\\";
}

std::string report_exported_tree(ReportState& state) {
    const ImportedExport& in = *state.imported;
    ExportBytes bytes(in.fd, -1);
    ExportReader reader(bytes);
    if (!reader.read_header()) return reader.fault();
    ExportTree tree(reader, in.excluded);
    ExportedNames names(state);
    std::string path = state.report_root;
    std::vector<std::pair<std::size_t, std::size_t>> levels;  // where each parent's names end
    std::size_t line = 0;
    for (;;) {
        switch (tree.next()) {
            case ExportTree::Step::line: {
                // Checked before the count is indexed: a further directory here means that the
                // file grew more lines than were counted.
                if (line == in.counts.size()) return changed_at(bytes);
                levels.emplace_back(path.size(), names.below.size());
                if (line > 0) enter(path, names.below, tree.info().name);
                const DirectoryCount& count = in.counts[line++];
                report_directory(state, count, path);
                if (!count.bytes_known) note_unreadable_exported(state, path);
                break;
            }
            case ExportTree::Step::entry:
                // Asked at each counted entry, so that Esc also works inside a directory with very
                // many files.
                if (escape_typed(state)) throw WalkAbandoned{};
                break;
            case ExportTree::Step::leave:
                path.resize(levels.back().first);
                names.below.resize(levels.back().second);
                levels.pop_back();
                break;
            case ExportTree::Step::end:
                // Fewer lines than counts is a change as well, even when the text itself is a
                // whole export.
                return line == in.counts.size() ? "" : changed_at(bytes);
            case ExportTree::Step::fault:
                return reader.fault();
        }
    }
}

}  // namespace ferrule::sizewalk
