// --help as help2man reads it when a packager makes a manual page of it: each option a
// paragraph of its own with its text beside it, the exit statuses and the environment in
// sections of their own, and every variable the hand-written manual page documents named.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/plain_run.h"
#include "tests/support/temp_tree.h"

namespace ferrule::test {
namespace {

// help2man takes the text of an option from a line of its own only when it starts at this
// column or further.
constexpr std::size_t kNextLineTextColumn = 20;

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

std::string file_text(const std::string& path) {
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::size_t indent_of(std::string_view line) {
    const std::size_t first = line.find_first_not_of(' ');
    return first == std::string_view::npos ? line.size() : first;
}

// The variables of a manual page's ENVIRONMENT section: the capitals of the tag line after
// each .TP (".B TERM", ".BI FERRULE_DRIVE_ letter", ".BR LC_ALL \", \" LANG").
std::vector<std::string> manual_variables(const std::string& page) {
    std::vector<std::string> names;
    bool in_section = false;
    bool tag_next = false;
    const std::regex capitals("[A-Z][A-Z0-9_]+");
    for (const std::string& line : lines_of(page)) {
        if (line.starts_with(".SH ")) {
            in_section = line == ".SH ENVIRONMENT";
            continue;
        }
        if (!in_section) continue;
        if (tag_next) {
            const std::string words = line.substr(std::min(line.find(' '), line.size()));
            for (std::sregex_iterator it(words.begin(), words.end(), capitals), end; it != end;
                 ++it)
                names.push_back(it->str());
        }
        tag_next = line == ".TP";
    }
    return names;
}

// The index of a heading line, or lines.size() when there is none.
std::size_t heading(const std::vector<std::string>& lines, std::string_view title) {
    return static_cast<std::size_t>(std::find(lines.begin(), lines.end(), title) - lines.begin());
}

// The names the list under "Environment:" gives: the tag of each entry, up to two blanks,
// split at ", ", "<letter>" left off.
std::vector<std::string> help_variables(const std::vector<std::string>& lines) {
    std::vector<std::string> names;
    for (std::size_t i = heading(lines, "Environment:") + 1;
         i < lines.size() && !lines[i].empty() && lines[i].starts_with(' '); ++i) {
        if (indent_of(lines[i]) != 2) continue;
        std::string tag = lines[i].substr(2, lines[i].find("  ", 2) - 2);
        for (std::size_t comma; (comma = tag.find(", ")) != std::string::npos;) {
            names.push_back(tag.substr(0, comma));
            tag.erase(0, comma + 2);
        }
        names.push_back(tag);
    }
    for (std::string& name : names)
        if (name.ends_with("<letter>")) name.resize(name.size() - 8);
    return names;
}

// Whether the words of an option's part are all option words: -x, --long=VALUE, /?, or a
// value's name in capitals.
bool all_option_words(std::string_view part) {
    std::istringstream words{std::string(part)};
    for (std::string word; words >> word;) {
        if (word.ends_with(',')) word.pop_back();
        const bool option = word.starts_with('-') || word.starts_with('/');
        const bool value = std::all_of(word.begin(), word.end(), [](char c) {
            return (c >= 'A' && c <= 'Z') || c == '_' || c == '[' || c == ']' || c == '=';
        });
        if (word.empty() || !(option || value)) return false;
    }
    return true;
}

struct OptionLines {
    std::vector<std::string> options;  // the option part of each option line
    std::vector<std::string> faults;   // what help2man would misread, one a line
};

// Each line starting with "  -" as help2man reads it: the option, then two blanks or more and
// its text (which must not start with "-", or help2man takes it for the option's), or the
// text alone on the next line at kNextLineTextColumn or further; the text's further lines at
// the column where it starts, since help2man ends the paragraph at any other.
OptionLines option_lines(const std::vector<std::string>& lines) {
    OptionLines found;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (!line.starts_with("  -")) continue;
        const std::size_t gap = line.find("  ", 2);
        std::size_t column = 0;
        std::size_t next = i + 1;
        std::string option;
        if (gap != std::string::npos) {
            option = line.substr(2, gap - 2);
            column = indent_of(std::string_view(line).substr(gap)) + gap;
            if (column >= line.size() || line[column] == '-')
                found.faults.push_back("no text after the blanks: [" + line + "]");
        } else {
            option = line.substr(2);
            const std::string_view text =
                next < lines.size() ? std::string_view(lines[next]) : std::string_view();
            column = indent_of(text);
            if (column < kNextLineTextColumn || column >= text.size() || text[column] == '-')
                found.faults.push_back(
                    "text neither beside the option nor on the next line "
                    "from column 20: [" +
                    line + "]");
            ++next;
        }
        if (!all_option_words(option))
            found.faults.push_back("text one blank after the option: [" + line + "]");
        for (; next < lines.size() && indent_of(lines[next]) > 2; ++next)
            if (indent_of(lines[next]) != column)
                found.faults.push_back("[" + lines[next] + "] not at column " +
                                       std::to_string(column) + " under [" + line + "]");
        found.options.push_back(option);
    }
    return found;
}

struct HelpCase {
    const char* program;
    const char* manual_page;
    std::vector<std::string> options;  // some of the option parts it must have
};

TEST(HelpText, ReadsAsHelp2manNeedsItWithEveryVariableOfTheManual) {
    const HelpCase cases[] = {
        {SIZEWALK_PATH, SIZEWALK_MANUAL, {"-h, --help, /?", "-V, --version", "--tsv", "-o FILE"}},
        {HELPVIEW_PATH, HELPVIEW_MANUAL, {"-h, --help, /?", "-V, --version"}},
    };
    const TempTree tree;
    for (const HelpCase& c : cases) {
        const std::string output = tree.path("help");
        const PlainRun run = run_plainly(c.program, {"--help"}, output);
        ASSERT_EQ(run.status, (ExitStatus{0, 0})) << c.program << ": " << run.error_output;
        const std::string text = file_text(output);
        const std::vector<std::string> lines = lines_of(text);

        const OptionLines found = option_lines(lines);
        for (const std::string& fault : found.faults) ADD_FAILURE() << c.program << ": " << fault;
        for (const std::string& option : c.options)
            EXPECT_TRUE(std::find(found.options.begin(), found.options.end(), option) !=
                        found.options.end())
                << c.program << ": no option line for [" << option << "]\n"
                << text;

        // A heading at column 0 after a blank line, its list indented below it. Whatever
        // follows "Environment:" goes to the manual's ENVIRONMENT, so the exit statuses come
        // before it.
        const std::size_t exit_status = heading(lines, "Exit status:");
        const std::size_t environment = heading(lines, "Environment:");
        for (const std::size_t at : {exit_status, environment}) {
            ASSERT_LT(at + 1, lines.size()) << c.program << ": a heading missing\n" << text;
            EXPECT_TRUE(at > 0 && lines[at - 1].empty()) << c.program << ": " << lines[at];
            EXPECT_TRUE(lines[at + 1].starts_with("  ")) << c.program << ": " << lines[at];
        }
        EXPECT_LT(exit_status, environment) << c.program;

        const std::vector<std::string> documented = manual_variables(file_text(c.manual_page));
        EXPECT_GE(documented.size(), 8u) << c.manual_page;
        const std::vector<std::string> named = help_variables(lines);
        std::string missing;
        for (const std::string& name : documented)
            if (std::find(named.begin(), named.end(), name) == named.end()) missing += name + " ";
        EXPECT_EQ(missing, "") << c.program << ": not under Environment:\n" << text;
    }
}

}  // namespace
}  // namespace ferrule::test
