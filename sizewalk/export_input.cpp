/*
 * Reads an export once through ExportBytes, ExportReader and ExportTree to get the figures of
 * every line. Input that cannot seek is copied to an unnamed file on the way, so that it can be
 * read a second time. On success `in.fd` stands where that second reading starts; a failure comes
 * back as a finished line for standard error.
 */
#include "sizewalk/export_input.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/dos/host_names.h"
#include "sizewalk/export_reader.h"
#include "sizewalk/export_tree.h"

namespace ferrule::sizewalk {

namespace {

std::string shown_path(const ImportedExport& in) {
    if (in.path == "-") return "standard input";
    std::string shown;
    dos::append_whole_name(shown, in.path);
    return shown;
}

// An unnamed file that the text of a pipe is copied to as it is read.
UniqueFd unnamed_file() {
    // The duplicate descriptor keeps the file alive after fclose has closed the stream's own one.
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::tmpfile(), std::fclose);
    return UniqueFd(file ? ::dup(::fileno(file.get())) : -1);
}

// The figures of every line, from one reading of the tree.
std::string count_lines(ExportReader& reader, ExportBytes& bytes, ImportedExport& in) {
    ExportTree tree(reader, in.excluded);
    std::vector<std::size_t> open;  // the lines of the directories being read
    for (;;) {
        switch (tree.next()) {
            case ExportTree::Step::line: {
                const bool readable = !tree.info().read_error;
                if (open.empty()) in.root_name = tree.info().name;
                // A subdirectory is one entry of its parent, but its bytes stay on its own line. A
                // root with a file counted at 10 bytes and a subdirectory holding one of 5 gets 2
                // entries and 10 bytes, the subdirectory 1 and 5.
                if (!open.empty()) ++in.counts[open.back()].entries;
                // An index, not a pointer: the push_back below may move the elements of `counts`.
                open.push_back(in.counts.size());
                in.counts.push_back({0, 0, readable, readable});
                break;
            }
            case ExportTree::Step::entry: {
                DirectoryCount& count = in.counts[open.back()];
                ++count.entries;
                if (!tree.entry_bytes_known()) count.bytes_known = false;
                if (__builtin_add_overflow(count.bytes, tree.entry_bytes(), &count.bytes))
                    return "not an export: sizes beyond 64 bits at byte " +
                           std::to_string(bytes.offset());
                break;
            }
            case ExportTree::Step::leave:
                open.pop_back();
                break;
            case ExportTree::Step::end:
                return "";
            case ExportTree::Step::fault:
                return reader.fault();
        }
    }
}

// Where the second reading starts: the copy of a pipe, or where the first one started.
std::string ready_to_read_again(ImportedExport& in, off_t start) {
    // The copy begins with the first byte taken from the pipe, so it is read again from 0.
    if (in.copy) {
        in.fd = in.copy.get();
        start = 0;
    }
    if (::lseek(in.fd, start, SEEK_SET) < 0)
        return std::string("cannot read again: ") + std::strerror(errno);
    return "";
}

}  // namespace

std::string read_export_figures(ImportedExport& in) {
    if (in.path == "-") {
        in.fd = STDIN_FILENO;
    } else {
        in.file = UniqueFd(::open(in.path.c_str(), O_RDONLY | O_CLOEXEC));
        if (!in.file)
            return "sizewalk: cannot read '" + shown_path(in) + "': " + std::strerror(errno);
        in.fd = in.file.get();
    }
    // A seek by nothing only asks for the current place, which for standard input need not be 0.
    // On a pipe it fails, and the copy is needed.
    const off_t start = ::lseek(in.fd, 0, SEEK_CUR);
    if (start < 0) {
        in.copy = unnamed_file();
        if (!in.copy)
            return export_fault_line(
                in, std::string("no room to read a pipe twice: ") + std::strerror(errno));
    }
    ExportBytes bytes(in.fd, in.copy ? in.copy.get() : -1);
    ExportReader reader(bytes);
    std::string fault = reader.read_header() ? count_lines(reader, bytes, in) : reader.fault();
    if (fault.empty()) fault = ready_to_read_again(in, start < 0 ? 0 : start);
    return fault.empty() ? "" : export_fault_line(in, fault);
}

std::string export_fault_line(const ImportedExport& in, const std::string& fault) {
    return "sizewalk: " + shown_path(in) + ": " + fault;
}

}  // namespace ferrule::sizewalk
