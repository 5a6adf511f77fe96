#include "tests/sizewalk/fixture_tree.h"

#include <fstream>
#include <iomanip>
#include <locale>
#include <sstream>
#include <stdexcept>

namespace ferrule::sizewalk::test {

namespace fs = std::filesystem;

namespace {

struct ThousandsWithCommas : std::numpunct<char> {
    char do_thousands_sep() const override { return ','; }
    std::string do_grouping() const override { return "\3"; }
};

void list_into(const fs::path& directory, const std::string& shown,
               std::vector<ListedDirectory>& out) {
    const std::size_t at = out.size();
    out.push_back({0, 0, shown});
    std::vector<std::string> subdirectories;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
        const std::string name = entry.path().filename().string();
        ++out[at].entries;
        if (entry.is_directory())
            subdirectories.push_back(name);
        else
            out[at].bytes += static_cast<std::int64_t>(entry.file_size());
    }
    for (const std::string& name : subdirectories)
        list_into(directory / name, shown + "\\" + name, out);
}

}  // namespace

void make_directory(const fs::path& root, std::string_view relative) {
    fs::create_directories(root / relative);
}

void make_file(const fs::path& root, std::string_view relative, std::uintmax_t size) {
    const fs::path file = root / relative;
    fs::create_directories(file.parent_path());
    std::ofstream{file};
    fs::resize_file(file, size);
}

std::vector<ListedDirectory> listed_directories(const fs::path& host_root,
                                                const std::string& drive) {
    std::vector<ListedDirectory> out;
    list_into(host_root, drive, out);
    return out;
}

std::string report_line(const ListedDirectory& directory) {
    std::ostringstream line;
    line << std::setw(4) << directory.entries << "  ";
    line.imbue(std::locale(line.getloc(), new ThousandsWithCommas));
    line << std::setw(11) << directory.bytes << "  " << directory.path;
    return line.str();
}

std::string describe(const ListedDirectory& directory) {
    return std::to_string(directory.entries) + " entries, " + std::to_string(directory.bytes) +
           " bytes, " + directory.path;
}

}  // namespace ferrule::sizewalk::test
