// Times sizewalk against du, and against ncdu and gdu where they are installed, on the same
// trees in one interleaved run, warm and with the caches dropped, and prints one table of
// ratios to du.
//
//   sizewalk_bench PATH-TO-SIZEWALK [--rounds N] [--idle-seconds S] [--tree DIR]
//                  [--shape medium|large|deep|long-names|wide] [--cold-rounds N]
//
// sizewalk runs on a pseudo-terminal, every page prompt answered as soon as it shows, with
// its readers and without them (FERRULE_READERS=0), and as a text report. Without --tree the
// benchmark makes the medium tree (about 200,000 entries) and the large one (1.1 million
// entries in 100,000 directories); with --tree it measures that directory alone, with
// --shape one made tree alone. Each round runs every program once, in turn; the table gives
// medians of the pairwise ratios. Cold rounds (root only) drop the page cache before every
// run. Then the page turn after a pause: a cold tree whose second page is 17 directories of
// 100 files, the key pressed after a 1 s wait at the first prompt, timed to the exit prompt
// on the screen. The shapes deep, long-names and wide are the hard cases for memory.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "bench/make_tree.h"
#include "tests/support/key_wait.h"
#include "tests/support/pty_harness.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The peak memory of a running process so far (VmHWM), in KB, from /proc.
long peak_rss_kb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
    return 0;
}

struct WalkResult {
    double wall = 0;  // start to the exit prompt
    double cpu = 0;   // user and system seconds of the whole run
    long max_rss_kb = 0;
    int pages = 0;
    double idle_cpu_percent = -1;
};

// sizewalk on drive W on a 25 x 80 terminal of its own, its screen read back as a terminal
// shows it: it sends only what changed, so its prompts can only be read off the screen.
ferrule::test::HarnessOptions walk_options(const std::string& sizewalk, const fs::path& tree,
                                           const std::string& readers) {
    ferrule::test::HarnessOptions options{.program = sizewalk, .arguments = {"W:"}};
    options.set_environment = {{"FERRULE_DRIVE_W", tree.string()}};
    if (!readers.empty()) options.set_environment.push_back({"FERRULE_READERS", readers});
    return options;
}

// Takes in what the program wrote since the last look; true when anything came. Throws when
// the program has ended.
bool took_output(ferrule::test::PtyHarness& h) {
    const std::size_t before = h.output().size();
    h.pump();
    if (h.exit_status()) throw std::runtime_error("sizewalk ended early");
    return h.output().size() != before;
}

WalkResult walk(const std::string& sizewalk, const fs::path& tree, double idle_seconds,
                const std::string& readers = "") {
    WalkResult result;
    const auto start = Clock::now();
    ferrule::test::PtyHarness h(walk_options(sizewalk, tree, readers));
    const ferrule::test::KeyWait probe(h.process().pid());
    // A prompt is answered once the program has shown something since the last answer and
    // sleeps waiting for it. What it shows may come in while the answer is sent.
    std::size_t answered_at = 0;  // how much it had written when the last answer went
    for (;;) {
        if (seconds_since(start) > 600) throw std::runtime_error("sizewalk took too long");
        if (took_output(h)) continue;  // drain everything before judging the screen
        if (h.output().size() == answered_at) continue;
        const std::string status = h.screen().row_text(25);
        const bool at_exit = status.find("Press any key to exit.") != std::string::npos;
        const bool at_page = status.find("Press any key to continue") != std::string::npos;
        if ((!at_exit && !at_page) || !probe.waiting()) continue;
        if (at_exit) break;
        {
            ++result.pages;
            answered_at = h.output().size();
            h.type(" ");
        }
    }
    result.wall = seconds_since(start);
    if (idle_seconds > 0) {
        const double before = h.cpu_seconds();
        const auto idle_start = Clock::now();
        h.pause(std::chrono::milliseconds(static_cast<long>(idle_seconds * 1000)));
        result.idle_cpu_percent = 100 * (h.cpu_seconds() - before) / seconds_since(idle_start);
    }
    // At the exit prompt the walk is over: what it used so far is what the run used.
    result.max_rss_kb = peak_rss_kb(h.process().pid());
    result.cpu = h.cpu_seconds();
    h.type(" ");
    if (!h.wait_for_exit()) throw std::runtime_error("sizewalk did not end");
    return result;
}

struct RunResult {
    double wall = 0;
    long max_rss_kb = 0;
};

// Runs `argv` to its end with standard input from and standard output to /dev/null; gives
// the wall time and the peak memory.
RunResult timed_run(const std::vector<std::string>& argv, char* const* envp) {
    std::vector<char*> words;
    for (const std::string& word : argv) words.push_back(const_cast<char*>(word.c_str()));
    words.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const auto start = Clock::now();
    pid_t pid = 0;
    const int failed = posix_spawnp(&pid, words[0], &actions, nullptr, words.data(), envp);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) throw std::runtime_error("cannot start " + argv[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    const double wall = seconds_since(start);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(argv[0] + " failed");
    return {wall, usage.ru_maxrss};
}

RunResult du(const fs::path& tree) {
    return timed_run({"du", "-S", "--apparent-size", "-b", "-x", tree.string()}, environ);
}

// The text report, as `sizewalk W: > report.txt` writes it; standard output is /dev/null,
// as for du.
double text_report(const std::string& sizewalk, const fs::path& tree) {
    std::vector<std::string> variables{"FERRULE_DRIVE_W=" + tree.string(), "LANG=C.UTF-8"};
    for (char** variable = environ; *variable; ++variable)
        if (!std::string_view(*variable).starts_with("FERRULE_")) variables.emplace_back(*variable);
    std::vector<char*> envp;
    for (std::string& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);
    return timed_run({sizewalk, "W:"}, envp.data()).wall;
}

// Removes a tree the benchmark made; rm copes with trees deeper than a path can name.
void remove_tree(const fs::path& tree) {
    const std::string path = tree.string();
    const char* argv[] = {"rm", "-rf", "--", path.c_str(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "rm", nullptr, nullptr, const_cast<char**>(argv), environ) == 0)
        waitpid(pid, nullptr, 0);
}

long make_shape(const fs::path& tree, const std::string& shape) {
    if (shape == "deep") return ferrule::bench::make_chain(tree, 20000, 5);
    if (shape == "long-names") return ferrule::bench::make_chain(tree, 1000, 255);
    if (shape == "wide") return ferrule::bench::make_wide(tree, 1'000'000);
    if (shape == "medium") return ferrule::bench::make_tree(tree, {});
    // 102,050 directories and 1,000,000 files.
    if (shape == "large") return ferrule::bench::make_tree(tree, {50, 40, 50, 10, 10});
    throw std::runtime_error("unknown shape " + shape);
}

bool installed(const std::string& program) {
    const std::string command = "command -v " + program + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// Empties the page cache, dentries and inodes; false when not allowed (not root).
bool drop_caches() {
    ::sync();
    std::ofstream control("/proc/sys/vm/drop_caches");
    control << "3\n";
    control.flush();
    return static_cast<bool>(control);
}

// One column of the table: a program run once on a tree, giving its wall time and peak
// memory.
struct Contender {
    std::string name;
    std::function<RunResult(const fs::path&)> run;
};

std::vector<Contender> contenders(const std::string& sizewalk) {
    std::vector<Contender> all;
    all.push_back({"du", du});
    if (installed("ncdu"))
        all.push_back(
            {"ncdu", [](const fs::path& tree) {
                 return timed_run({"ncdu", "-0", "-x", "-o", "/dev/null", tree.string()}, environ);
             }});
    else
        std::printf(
            "ncdu is not installed (Debian: apt-get install ncdu): its column is left out\n");
    if (installed("gdu")) {
        all.push_back({"gdu 1 core", [](const fs::path& tree) {
                           return timed_run(
                               {"gdu", "-n", "-p", "-a", "-x", "-m", "1", tree.string()}, environ);
                       }});
        all.push_back(
            {"gdu", [](const fs::path& tree) {
                 return timed_run({"gdu", "-n", "-p", "-a", "-x", tree.string()}, environ);
             }});
    } else {
        std::printf(
            "gdu is not installed (Debian: apt-get install gdu): its columns are left out\n");
    }
    all.push_back({"sizewalk", [sizewalk](const fs::path& tree) {
                       const WalkResult w = walk(sizewalk, tree, 0);
                       return RunResult{w.wall, w.max_rss_kb};
                   }});
    all.push_back({"no readers", [sizewalk](const fs::path& tree) {
                       const WalkResult w = walk(sizewalk, tree, 0, "0");
                       return RunResult{w.wall, w.max_rss_kb};
                   }});
    all.push_back({"text report", [sizewalk](const fs::path& tree) {
                       return RunResult{text_report(sizewalk, tree), 0};
                   }});
    return all;
}

struct Row {
    std::string tree;
    double du_seconds = 0;
    std::vector<double> ratios;  // per contender; du first
    std::vector<long> max_rss_kb;
};

// Interleaved rounds of every contender on `tree`, the caches dropped before each run when
// `cold`.
Row measure(const std::string& label, const fs::path& tree, const std::vector<Contender>& all,
            int rounds, bool cold) {
    std::vector<std::vector<double>> seconds(all.size()), ratios(all.size());
    Row row{label, 0, std::vector<double>(all.size()), std::vector<long>(all.size())};
    if (!cold) du(tree);  // warms the cache for all
    for (int r = 0; r < rounds; ++r) {
        std::vector<double> times(all.size());
        for (std::size_t c = 0; c < all.size(); ++c) {
            if (cold) drop_caches();
            const RunResult result = all[c].run(tree);
            times[c] = result.wall;
            seconds[c].push_back(result.wall);
            row.max_rss_kb[c] = std::max(row.max_rss_kb[c], result.max_rss_kb);
        }
        std::printf("  %s, round %d:", label.c_str(), r + 1);
        for (std::size_t c = 0; c < all.size(); ++c) {
            ratios[c].push_back(times[c] / times[0]);
            std::printf(" %s %.3f s", all[c].name.c_str(), times[c]);
        }
        std::printf("\n");
        std::fflush(stdout);
    }
    row.du_seconds = median(seconds[0]);
    for (std::size_t c = 0; c < all.size(); ++c) row.ratios[c] = median(ratios[c]);
    return row;
}

// The page turn after a pause: the second page of a cold tree, 17 directories of 100 files
// below a chain that fills the first page, from the key to the exit prompt on the screen.
double page_turn_ms(const std::string& sizewalk, const fs::path& tree, const std::string& readers,
                    bool cold) {
    if (cold) drop_caches();
    ferrule::test::PtyHarness h(walk_options(sizewalk, tree, readers));
    const ferrule::test::KeyWait probe(h.process().pid());
    const auto wait_for = [&](const char* prompt) {
        const auto start = Clock::now();
        for (;;) {
            if (took_output(h)) continue;
            if (h.screen().row_text(25).find(prompt) != std::string::npos && probe.waiting())
                return;
            if (seconds_since(start) > 60) throw std::runtime_error("no prompt");
        }
    };
    wait_for("Press any key to continue");
    h.pause(std::chrono::seconds{1});
    const auto pressed = Clock::now();
    h.type(" ");
    wait_for("Press any key to exit.");
    const double ms = 1000 * seconds_since(pressed);
    h.type(" ");
    if (!h.wait_for_exit()) throw std::runtime_error("sizewalk did not end");
    return ms;
}

fs::path make_page_tree(const fs::path& root) {
    fs::path below = root;
    for (int level = 1; level <= 16; ++level) below /= "A" + std::to_string(level);
    fs::create_directories(below);
    for (int d = 0; d < 17; ++d) {
        const fs::path directory = below / ("D" + std::to_string(d));
        fs::create_directory(directory);
        for (int f = 0; f < 100; ++f) std::ofstream(directory / ("f" + std::to_string(f))) << "x";
    }
    return root;
}

void print_table(const std::vector<Row>& rows, const std::vector<Contender>& all) {
    std::printf("\nratios to du (median of the pairwise ratios of interleaved rounds)\n");
    std::printf("| tree | du |");
    for (std::size_t c = 1; c < all.size(); ++c) std::printf(" %s |", all[c].name.c_str());
    std::printf("\n|---|---|");
    for (std::size_t c = 1; c < all.size(); ++c) std::printf("---|");
    std::printf("\n");
    for (const Row& row : rows) {
        std::printf("| %s | 1.00 (%.2f s) |", row.tree.c_str(), row.du_seconds);
        for (std::size_t c = 1; c < all.size(); ++c) std::printf(" %.2f |", row.ratios[c]);
        std::printf("\n");
    }
    std::printf("\nmax RSS (MB)\n");
    for (const Row& row : rows) {
        std::printf("  %s:", row.tree.c_str());
        for (std::size_t c = 0; c < all.size(); ++c)
            if (row.max_rss_kb[c] > 0)
                std::printf(" %s %.1f", all[c].name.c_str(),
                            static_cast<double>(row.max_rss_kb[c]) / 1024);
        std::printf("\n");
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr,
                     "usage: %s SIZEWALK [--rounds N] [--cold-rounds N] [--idle-seconds S] "
                     "[--tree DIR] [--shape S]\n",
                     argv[0]);
        return 2;
    }
    const std::string sizewalk = fs::absolute(argv[1]).string();
    int rounds = 5;
    int cold_rounds = 3;
    double idle_seconds = 5;
    fs::path given;
    std::string shape;
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--rounds") rounds = std::max(1, std::atoi(argv[i + 1]));
        if (option == "--cold-rounds") cold_rounds = std::max(0, std::atoi(argv[i + 1]));
        if (option == "--idle-seconds") idle_seconds = std::atof(argv[i + 1]);
        if (option == "--tree") given = argv[i + 1];
        if (option == "--shape") shape = argv[i + 1];
    }
    const fs::path scratch =
        fs::temp_directory_path() / ("sizewalk_bench_" + std::to_string(getpid()));
    try {
        // The trees: the one given, or those made here.
        std::vector<std::pair<std::string, fs::path>> trees;
        if (!given.empty()) {
            trees.push_back({given.string(), given});
        } else {
            fs::create_directory(scratch);
            for (const std::string& made : shape.empty()
                                               ? std::vector<std::string>{"medium", "large"}
                                               : std::vector<std::string>{shape}) {
                const fs::path tree = scratch / made;
                const long entries = make_shape(tree, made);
                std::printf("tree %s: %ld entries\n", made.c_str(), entries);
                trees.push_back({made, tree});
            }
        }
        const std::vector<Contender> all = contenders(sizewalk);
        std::vector<Row> rows;
        for (const auto& [label, tree] : trees)
            rows.push_back(measure(label, tree, all, rounds, false));
        const bool can_drop = drop_caches();
        if (!can_drop)
            std::printf("cold rounds left out: dropping the caches needs root\n");
        else if (cold_rounds > 0)
            rows.push_back(measure(trees.front().first + ", cold", trees.front().second, all,
                                   cold_rounds, true));
        print_table(rows, all);

        if (idle_seconds > 0) {
            const WalkResult w = walk(sizewalk, trees.front().second, idle_seconds);
            std::printf(
                "\nsizewalk CPU while waiting at the exit prompt: %.2f%% of one core over %.0f "
                "s\n",
                w.idle_cpu_percent, idle_seconds);
        }

        const fs::path pages = make_page_tree(scratch / "pages");
        std::vector<double> with, without;
        for (int r = 0; r < std::max(rounds, 3); ++r) {
            with.push_back(page_turn_ms(sizewalk, pages, "8", can_drop));
            without.push_back(page_turn_ms(sizewalk, pages, "0", can_drop));
        }
        std::printf(
            "page turn after a 1 s pause (%s cache, 17 directories of 100 files), key to the "
            "page on the screen, median: %.1f ms with readers, %.1f ms without\n",
            can_drop ? "cold" : "warm", median(with), median(without));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "sizewalk_bench: %s\n", e.what());
        remove_tree(scratch);
        return 1;
    }
    remove_tree(scratch);
    return 0;
}
