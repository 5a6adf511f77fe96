// One case of the walk benchmark, timed against du, ncdu and gdu on the same tree in
// interleaved rounds; scripts/bench runs the cases in turn and prints their rows as one table.
//
//   sizewalk_bench SIZEWALK CASE [--tree DIR] [--label L] [--rounds N] [--rows FILE]
//                  [--figures FILE] [--shape S] [--idle-seconds S] [--scratch DIR]
//                  [--slow-disk PROGRAM] [--delay-ms MS] [--cpus LIST] [--cold 1]
//                  [--paced-turns N] [--files N] [--wide N] [--table FILE]
//
// The cases: make (the tree of --shape at --tree: medium, large, slow, or deep, deepest,
// long-names or wide, the hard cases for memory), warm and cold (the tree --tree, the caches
// dropped before every run in cold, which needs root), idle (sizewalk's CPU while it waits at the
// exit prompt), page-turn (the second page of a cold tree after a 1 s pause) and slow-disk (a tree
// of about 20,000 entries behind PROGRAM, a FUSE file system whose every request waits MS),
// latency (every page turn of sizewalk on the terminal, from the key to the next page's last
// byte, answered at once and at a person's pace; on --tree warm, or cold with --cold 1, or
// on the slow disk; the paced walk left after --paced-turns turns; with --wide N, a directory
// of N files added among the first pages) and big-directory (one
// directory of --files empty files, made for it). Those two write their rows to a table of
// their own, --table.
// sizewalk runs on a pseudo-terminal, every page prompt answered as soon as it shows, with its
// readers and without them (FERRULE_READERS=0), and as a text report. Each of them, and du,
// is started two ways, a column each: exec'd by the process that times it, and by
// `/bin/sh -c` as scripts, make and cron start it. A row of the table gives the medians of the
// ratios to the du started the same way in the same round; it is printed and appended to the
// rows file, and the other figures to the figures file, in markdown. --cpus holds every timed
// command to those CPUs (taskset -c LIST); the benchmark itself and the slow disk run on all.

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bench/make_tree.h"
#include "bench/slow_disk_mount.h"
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

// User plus system CPU seconds of a running process so far, all its threads, from /proc.
double cpu_seconds(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(file, line);
    const auto name_end = line.rfind(')');
    if (name_end == std::string::npos) return 0;
    // After the name: the state, then 10 fields, then utime and stime.
    std::istringstream fields(line.substr(name_end + 1));
    std::string skipped;
    for (int i = 0; i < 11; ++i) fields >> skipped;
    double user = 0, system = 0;
    fields >> user >> system;
    return (user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// What /proc shows of a running process: its threads and the slots of its descriptor table.
// Over a sampled run: the most threads, the table as it started and the largest it grew to.
struct Seen {
    int threads = 0;
    int first_fd_slots = 0;  // over a sampled run only
    int fd_slots = 0;
};

Seen seen_now(pid_t pid) {
    Seen seen;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("Threads:")) seen.threads = std::stoi(line.substr(8));
        if (line.starts_with("FDSize:")) seen.fd_slots = std::stoi(line.substr(7));
    }
    return seen;
}

// The children of process `pid`, those its first thread forked: the one thread of time, taskset
// and sh.
std::vector<pid_t> children(pid_t pid) {
    const std::string self = std::to_string(pid);
    std::ifstream file("/proc/" + self + "/task/" + self + "/children");
    std::vector<pid_t> found;
    for (pid_t child = 0; file >> child;) found.push_back(child);
    return found;
}

// The process that runs `program`: `pid` once it has exec'd it, or one below it (under
// /usr/bin/time and under sh -c); 0 while there is none.
pid_t running(pid_t pid, const fs::path& program) {
    std::error_code ec;
    if (fs::equivalent("/proc/" + std::to_string(pid) + "/exe", program, ec)) return pid;
    for (const pid_t child : children(pid))
        if (const pid_t found = running(child, program)) return found;
    return 0;
}

// What /proc showed of the process that runs `program` below `pid` until `stop`: looked for
// without a pause, so that its descriptor table is seen as it started, then sampled every
// millisecond.
Seen watch(pid_t pid, const fs::path& program, const std::stop_token& stop) {
    pid_t found = 0;
    while (!stop.stop_requested() && (found = running(pid, program)) == 0) ::sched_yield();
    Seen seen;
    for (; found != 0 && !stop.stop_requested();
         std::this_thread::sleep_for(std::chrono::milliseconds{1})) {
        const Seen now = seen_now(found);
        if (now.threads == 0) break;  // it has ended
        if (seen.threads == 0) seen.first_fd_slots = now.fd_slots;
        seen.threads = std::max(seen.threads, now.threads);
        seen.fd_slots = std::max(seen.fd_slots, now.fd_slots);
    }
    return seen;
}

// How a command is started: exec'd by the process that times it (or by the benchmark's
// terminal), or the way scripts, make and cron start it, by `/bin/sh -c` with no exec in the
// command, so that the shell forks it and waits. The program then has the shell for its
// parent and starts with what the shell leaves it, such as dash's descriptor table of 64
// slots.
enum class Way { exec, shell };
constexpr std::array<Way, 2> kWays{Way::exec, Way::shell};

std::string way_name(Way way) {
    return way == Way::exec ? "exec'd" : "sh -c";
}

// The words that hold every timed command to the CPUs of --cpus ("taskset -c LIST"), or none;
// set once, before anything is timed.
std::vector<std::string> held_to_cpus;

// `word` as one word of a shell command.
std::string quoted(const std::string& word) {
    std::string out = "'";
    for (const char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// The words that start `argv` the way given, on the CPUs of --cpus; `redirect` follows the
// command in the shell's command, so that the shell opens the program's output itself.
std::vector<std::string> started(const std::vector<std::string>& argv, Way way,
                                 const std::string& redirect) {
    std::vector<std::string> words = held_to_cpus;
    if (way == Way::exec) {
        words.insert(words.end(), argv.begin(), argv.end());
        return words;
    }
    std::string command;
    for (const std::string& word : argv) command += quoted(word) + " ";
    words.insert(words.end(), {"/bin/sh", "-c", command + redirect});
    return words;
}

// The path of `program` on PATH, for a start that searches none.
std::string on_path(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::istringstream directories(path ? path : "");
    for (std::string directory; std::getline(directories, directory, ':');) {
        const fs::path candidate = fs::path(directory) / program;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
    throw std::runtime_error(program + " is not on PATH");
}

struct WalkResult {
    double wall = 0;  // start to the exit prompt
    double cpu = 0;   // user and system seconds of the whole run
    long max_rss_kb = 0;
    int pages = 0;
    double idle_cpu_percent = -1;
};

// A program on the benchmark's terminal, started the way given: what the terminal starts,
// and the program itself, which runs below it when that is sh or taskset.
struct OnTerminal {
    ferrule::test::HarnessOptions options;
    fs::path program;
};

OnTerminal on_terminal(const ferrule::test::HarnessOptions& options, Way way) {
    std::vector<std::string> argv{options.program};
    argv.insert(argv.end(), options.arguments.begin(), options.arguments.end());
    const std::vector<std::string> words = started(argv, way, "");
    OnTerminal start{options, options.program};
    start.options.program = words.front();
    start.options.arguments.assign(words.begin() + 1, words.end());
    return start;
}

// sizewalk on drive W on a 25 x 80 terminal of its own, its screen read back as a terminal
// shows it: it sends only what changed, so its prompts can only be read off the screen.
OnTerminal walk_options(const std::string& sizewalk, const fs::path& tree,
                        const std::string& readers, Way way) {
    ferrule::test::HarnessOptions options{.program = sizewalk, .arguments = {"W:"}};
    options.set_environment = {{"FERRULE_DRIVE_W", tree.string()}};
    if (!readers.empty()) options.set_environment.push_back({"FERRULE_READERS", readers});
    return on_terminal(options, way);
}

// The process of `program` on the terminal, once it runs; the terminal takes in its output
// meanwhile.
pid_t program_pid(ferrule::test::PtyHarness& h, const fs::path& program) {
    const auto start = Clock::now();
    for (;;) {
        if (const pid_t pid = running(h.process().pid(), program)) return pid;
        if (seconds_since(start) > 10)
            throw std::runtime_error(program.string() + " did not start");
        h.pump(std::chrono::milliseconds{1});
    }
}

// Takes in what the program wrote since the last look; true when anything came. Throws when
// the program has ended.
bool took_output(ferrule::test::PtyHarness& h,
                 std::chrono::milliseconds wait = std::chrono::milliseconds{0}) {
    const std::size_t before = h.output().size();
    h.pump(wait);
    if (h.exit_status()) throw std::runtime_error("sizewalk ended early");
    return h.output().size() != before;
}

// Waits for a prompt on the status line while the program waits for a key, once it has
// written more than `since` bytes; true at a page prompt, false at the exit prompt. Until a
// prompt shows it sleeps in poll for output, and then only yields until the program waits:
// on one CPU, a harness that spun would take the CPU from the walk. When `completed` is given
// it gets the moment the last of the output came in, the page's last byte: the prompt is only
// judged once the output has stopped, and the program found waiting after that, so the moment
// it is judged comes later by the look at the screen and at /proc, which is no part of the
// page. Output is taken in as soon as poll sees it, so that moment is the byte's arrival; when
// all of it had come before the call, the call's start stands for it.
bool at_page_prompt(ferrule::test::PtyHarness& h, const ferrule::test::KeyWait& probe,
                    std::size_t since, Clock::time_point* completed = nullptr) {
    constexpr std::chrono::milliseconds kUntilOutput{20};
    const auto start = Clock::now();
    if (completed) *completed = start;
    const auto take = [&](std::chrono::milliseconds wait) {
        const bool came = took_output(h, wait);
        if (came && completed) *completed = Clock::now();
        return came;
    };
    for (;;) {
        if (take(std::chrono::milliseconds{0})) continue;  // drain all before judging the screen
        if (seconds_since(start) > 300) throw std::runtime_error("no prompt");
        if (h.output().size() <= since) {
            take(kUntilOutput);
            continue;
        }
        const std::string status = h.screen().row_text(25);
        const bool at_page = status.find("Press any key to continue") != std::string::npos;
        const bool at_exit = status.find("Press any key to exit.") != std::string::npos;
        if (!at_page && !at_exit) {
            take(kUntilOutput);
            continue;
        }
        if (!probe.waiting()) {
            ::sched_yield();
            continue;
        }
        return at_page;
    }
}

// A program on the benchmark's terminal, every page prompt answered as soon as it waits for
// the key, to its exit prompt; sizewalk's walk, or paging alone.
WalkResult walk(const OnTerminal& on, double idle_seconds) {
    WalkResult result;
    const auto start = Clock::now();
    ferrule::test::PtyHarness h(on.options);
    const pid_t pid = program_pid(h, on.program);
    const ferrule::test::KeyWait probe(pid);
    // A prompt is answered once the program has shown something since the last answer and
    // sleeps waiting for it. What it shows may come in while the answer is sent.
    for (std::size_t answered_at = 0; at_page_prompt(h, probe, answered_at);) {
        if (seconds_since(start) > 600) throw std::runtime_error("sizewalk took too long");
        ++result.pages;
        answered_at = h.output().size();  // how much it had written when the answer went
        h.type(" ");
    }
    result.wall = seconds_since(start);
    if (idle_seconds > 0) {
        const double before = cpu_seconds(pid);
        const auto idle_start = Clock::now();
        h.pause(std::chrono::milliseconds(static_cast<long>(idle_seconds * 1000)));
        result.idle_cpu_percent = 100 * (cpu_seconds(pid) - before) / seconds_since(idle_start);
    }
    // At the exit prompt the walk is over: what it used so far is what the run used.
    result.max_rss_kb = peak_rss_kb(pid);
    result.cpu = cpu_seconds(pid);
    h.type(" ");
    if (!h.wait_for_exit()) throw std::runtime_error("sizewalk did not end");
    return result;
}

struct RunResult {
    double wall = 0;
    long max_rss_kb = 0;
    double cpu = 0;  // user and system seconds, all threads
    Seen seen;       // of the watched program, when one was
};

// Runs `argv`, started the way given, to its end with standard input from and standard
// output to /dev/null; gives the wall time, the peak memory and the CPU time, and what /proc
// showed of `watched` while it ran when that names a program. The peak comes from
// /usr/bin/time, a small process that forks the program: a child started from this one
// directly would be charged this process's own memory too (the kernel carries the peak over
// a fork and an exec). Under sh -c, the shell's own CPU time (a millisecond) is counted too.
RunResult timed_run(const std::vector<std::string>& argv, Way way, char* const* envp,
                    const std::string& watched = "") {
    const fs::path peak_file =
        fs::temp_directory_path() / ("sizewalk_bench_peak." + std::to_string(::getpid()));
    std::vector<std::string> wrapped = {"/usr/bin/time", "-f", "%M %U %S", "-o",
                                        peak_file.string()};
    const std::vector<std::string> command = started(argv, way, "> /dev/null");
    wrapped.insert(wrapped.end(), command.begin(), command.end());
    std::vector<char*> words;
    for (const std::string& word : wrapped) words.push_back(const_cast<char*>(word.c_str()));
    words.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // As cron and make start a shell: with the standard descriptors alone, whatever its own
    // caller left open to this benchmark, so that the shell's child starts with the table
    // the shell gives it (as on the terminal, where the shell is the harness's program).
    if (way == Way::shell) posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    const auto start = Clock::now();
    pid_t pid = 0;
    const int failed = posix_spawnp(&pid, words[0], &actions, nullptr, words.data(), envp);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) throw std::runtime_error("cannot start " + argv[0]);
    // Sampled in a thread of its own, so that the end is seen as soon as it comes.
    Seen seen;
    std::optional<std::jthread> watcher;
    if (!watched.empty())
        watcher.emplace([&seen, pid, watched](const std::stop_token& stop) {
            seen = watch(pid, watched, stop);
        });
    int status = 0;
    ::waitpid(pid, &status, 0);
    const double wall = seconds_since(start);
    watcher.reset();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(argv[0] + " failed");
    long peak_kb = 0;
    double user = 0, system = 0;
    std::ifstream(peak_file) >> peak_kb >> user >> system;
    fs::remove(peak_file);
    return {wall, peak_kb, user + system, seen};
}

RunResult du(const fs::path& tree, Way way) {
    return timed_run({"du", "-S", "--apparent-size", "-b", "-x", tree.string()}, way, environ);
}

// The text report, as `sizewalk W: > report.txt` writes it; standard output is /dev/null,
// as for du. Its threads are counted while it runs.
RunResult text_report(const std::string& sizewalk, const fs::path& tree, Way way) {
    std::vector<std::string> variables{"FERRULE_DRIVE_W=" + tree.string(), "LANG=C.UTF-8"};
    for (char** variable = environ; *variable; ++variable)
        if (!std::string_view(*variable).starts_with("FERRULE_")) variables.emplace_back(*variable);
    std::vector<char*> envp;
    for (std::string& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);
    return timed_run({sizewalk, "W:"}, way, envp.data(), sizewalk);
}

// Removes a tree the benchmark made; rm copes with trees deeper than a path can name.
void remove_tree(const fs::path& tree) {
    const std::string path = tree.string();
    const char* argv[] = {"rm", "-rf", "--", path.c_str(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "rm", nullptr, nullptr, const_cast<char**>(argv), environ) == 0)
        waitpid(pid, nullptr, 0);
}

// A first page filled by a chain of 16 directories, and a second of 17 directories of 100 files.
long make_page_tree(const fs::path& root) {
    fs::path below = root;
    for (int level = 1; level <= 16; ++level) below /= "A" + std::to_string(level);
    fs::create_directories(below);
    for (int d = 0; d < 17; ++d) {
        const fs::path directory = below / ("D" + std::to_string(d));
        fs::create_directory(directory);
        for (int f = 0; f < 100; ++f) std::ofstream(directory / ("f" + std::to_string(f))) << "x";
    }
    return 16 + 17 * 101;
}

long make_shape(const fs::path& tree, const std::string& shape) {
    if (shape == "deep") return ferrule::bench::make_chain(tree, 20000, 5);
    // As deep as a walk on a thread's usual stack could never go.
    if (shape == "deepest") return ferrule::bench::make_chain(tree, 100'000, 1);
    if (shape == "long-names") return ferrule::bench::make_chain(tree, 1000, 255);
    if (shape == "wide") return ferrule::bench::make_wide(tree, 1'000'000);
    if (shape == "medium") return ferrule::bench::make_tree(tree, {});
    // 102,050 directories and 1,000,000 files.
    if (shape == "large") return ferrule::bench::make_tree(tree, {50, 40, 50, 10, 10});
    // 2,110 directories and 18,000 files: the medium tree's shape, a tenth of it.
    if (shape == "slow") return ferrule::bench::make_tree(tree, {10, 10, 20, 9, 10});
    if (shape == "pages") return make_page_tree(tree);
    throw std::runtime_error("unknown shape " + shape);
}

// A place for a tree of one case, emptied of what an earlier run left there and removed
// with the case.
class TreePlace {
  public:
    explicit TreePlace(fs::path path) : path_(std::move(path)) { remove_tree(path_); }
    ~TreePlace() { remove_tree(path_); }
    TreePlace(const TreePlace&) = delete;
    TreePlace& operator=(const TreePlace&) = delete;
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

// A tree of a shape made for one case, removed with it.
class MadeTree {
  public:
    MadeTree(fs::path path, const std::string& shape)
        : place_(std::move(path)), entries_(make_shape(place_.path(), shape)) {}
    const fs::path& path() const { return place_.path(); }
    long entries() const { return entries_; }

  private:
    TreePlace place_;
    long entries_ = 0;
};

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
// memory; left out (shown as "-") when `run` is empty. Its ratios are to the du of column
// `du`, the one started the same way.
struct Contender {
    std::string name;
    std::function<RunResult(const fs::path&)> run;
    std::size_t du = 0;
};

Contender if_installed(const std::string& name, const std::string& program,
                       std::function<RunResult(const fs::path&)> run) {
    if (installed(program)) return {name, std::move(run), 0};
    std::printf("%s is not installed (Debian: apt-get install %s): its column is left out\n",
                program.c_str(), program.c_str());
    return {name, {}, 0};
}

// A program started each way, a column each, next to each other, each against du started
// the same way: du's own two columns come first, in the order of kWays.
void add_each_way(std::vector<Contender>& all, const std::string& name,
                  const std::function<RunResult(const fs::path&, Way)>& run) {
    for (std::size_t w = 0; w < kWays.size(); ++w) {
        const Way way = kWays[w];
        all.push_back({name + ", " + way_name(way),
                       [run, way](const fs::path& t) { return run(t, way); }, w});
    }
}

// sizewalk on the terminal; the page prompts it showed go to `prompts` when given.
RunResult terminal_run(const std::string& sizewalk, const fs::path& tree,
                       const std::string& readers, Way way, long* prompts = nullptr) {
    const WalkResult w = walk(walk_options(sizewalk, tree, readers, way), 0);
    if (prompts) *prompts = w.pages;
    return RunResult{w.wall, w.max_rss_kb, w.cpu, {}};
}

// The columns of the table, in its order; the page prompts of sizewalk's walk with its
// readers go to `prompts` when given. du and sizewalk are started each way; ncdu and gdu,
// only to compare with, are exec'd.
std::vector<Contender> contenders(const std::string& sizewalk, long* prompts = nullptr) {
    using Args = std::vector<std::string>;
    const auto command = [](Args words) {
        return [words](const fs::path& tree) {
            Args argv = words;
            argv.push_back(tree.string());
            return timed_run(argv, Way::exec, environ);
        };
    };
    std::vector<Contender> all;
    add_each_way(all, "du", du);
    all.push_back(if_installed("ncdu", "ncdu", command({"ncdu", "-0", "-x", "-o", "/dev/null"})));
    all.push_back(
        if_installed("gdu, 1 core", "gdu", command({"gdu", "-n", "-p", "-a", "-x", "-m", "1"})));
    all.push_back(if_installed("gdu, all cores", "gdu", command({"gdu", "-n", "-p", "-a", "-x"})));
    add_each_way(all, "sizewalk", [sizewalk, prompts](const fs::path& t, Way way) {
        return terminal_run(sizewalk, t, "", way, way == Way::exec ? prompts : nullptr);
    });
    add_each_way(all, "sizewalk, no readers", [sizewalk](const fs::path& t, Way way) {
        return terminal_run(sizewalk, t, "0", way);
    });
    add_each_way(all, "text report",
                 [sizewalk](const fs::path& t, Way way) { return text_report(sizewalk, t, way); });
    return all;
}

// Where a case's rows and figures go: printed, and appended to the files scripts/bench
// gathers them from, each begun with its table's header.
struct Output {
    std::string rows_file, figures_file;
    std::string table_file;  // a case's table of its own, which scripts/bench shows whole

    void row(const std::string& header, const std::string& line) const {
        emit(rows_file, header, line);
    }
    void table_row(const std::string& header, const std::string& line) const {
        emit(table_file, header, line);
    }
    void figure(const std::string& name, const std::string& value) const {
        emit(figures_file, "| figure | result |\n|---|---|", "| " + name + " | " + value + " |");
    }

  private:
    static void emit(const std::string& file, const std::string& header, const std::string& line) {
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
        if (file.empty()) return;
        const bool first = !fs::exists(file);
        std::ofstream out(file, std::ios::app);
        if (first) out << header << '\n';
        out << line << '\n';
    }
};

std::string format(const char* pattern, double value) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

// One run of a contender in a round: on `tree` as it is, or as the case prepares it.
using Runner = std::function<RunResult(std::size_t contender, const fs::path& tree)>;

// The threads a program reached, the fewest and the most over its runs ("5" or "4-5"), its
// descriptor table as it started and at most, and its median CPU seconds.
std::string threads_and_cpu(const std::vector<Seen>& seen, const std::vector<double>& cpu) {
    int fewest = seen.front().threads, most = 0, first_slots = 0, slots = 0;
    for (const Seen& s : seen) {
        fewest = std::min(fewest, s.threads);
        most = std::max(most, s.threads);
        first_slots = std::max(first_slots, s.first_fd_slots);
        slots = std::max(slots, s.fd_slots);
    }
    const std::string threads =
        format("%.0f", fewest) + (most > fewest ? format("-%.0f", most) : "") + " threads";
    return threads + format(" (descriptor table %.0f slots at first, ", first_slots) +
           format("%.0f at most)", slots) + format(", %.2f s CPU", median(cpu));
}

// What interleaved rounds gave, contender by contender (in the order of the contenders).
struct Rounds {
    explicit Rounds(std::size_t contenders)
        : seconds(contenders),
          ratios(contenders),
          cpu(contenders),
          seen(contenders),
          max_rss_kb(contenders),
          failed(contenders) {}

    std::vector<std::vector<double>> seconds, ratios, cpu;
    std::vector<std::vector<Seen>> seen;
    std::vector<long> max_rss_kb;
    std::vector<bool> failed;
};

// Interleaved rounds of every contender on `tree`, each round's times printed. A contender
// other than du that fails on the tree (as some do on a very deep one) is counted as failed
// there, and the others are measured still.
Rounds run_rounds(const std::string& label, const fs::path& tree, const std::vector<Contender>& all,
                  int rounds, const Runner& run) {
    Rounds got(all.size());
    for (int r = 0; r < rounds; ++r) {
        std::vector<double> times(all.size());
        for (std::size_t c = 0; c < all.size(); ++c) {
            if (!all[c].run || got.failed[c]) continue;
            RunResult result;
            try {
                result = run(c, tree);
            } catch (const std::runtime_error& error) {
                if (all[c].du == c) throw;
                std::printf("  %s, round %d: %s failed (%s); its column shows it\n", label.c_str(),
                            r + 1, all[c].name.c_str(), error.what());
                got.failed[c] = true;
                continue;
            }
            times[c] = result.wall;
            got.seconds[c].push_back(result.wall);
            got.cpu[c].push_back(result.cpu);
            got.max_rss_kb[c] = std::max(got.max_rss_kb[c], result.max_rss_kb);
            if (result.seen.threads > 0) got.seen[c].push_back(result.seen);
        }
        std::printf("  %s, round %d:", label.c_str(), r + 1);
        for (std::size_t c = 0; c < all.size(); ++c) {
            if (!all[c].run || got.failed[c]) continue;
            got.ratios[c].push_back(times[c] / times[all[c].du]);
            std::printf(" %s %.3f s", all[c].name.c_str(), times[c]);
        }
        std::printf("\n");
        std::fflush(stdout);
    }
    return got;
}

// Interleaved rounds of every contender on `tree`; one row of medians of the ratios to du,
// and figures of the peak memory, the CPU time, and the threads of those whose threads were
// counted. A contender that failed is shown as failed.
void measure(const std::string& label, const fs::path& tree, const std::vector<Contender>& all,
             int rounds, const Runner& run, const Output& out) {
    const Rounds got = run_rounds(label, tree, all, rounds, run);
    const auto& [seconds, ratios, cpu, seen, max_rss_kb, failed] = got;
    std::string header = "| case |", rule = "|---|";
    for (const Contender& c : all) header += " " + c.name + " |", rule += "---|";
    std::string line = "| " + label + " |";
    std::string memory, cpu_text, threads;
    for (std::size_t c = 0; c < all.size(); ++c)
        line += all[c].du == c ? format(" 1.00 (%.2f s) |", median(seconds[c]))
                : failed[c]    ? std::string(" failed |")
                : all[c].run   ? format(" %.2f |", median(ratios[c]))
                               : std::string(" - |");
    for (std::size_t c = 0; c < all.size(); ++c)
        if (max_rss_kb[c] > 0 && !failed[c])
            memory += (memory.empty() ? "" : ", ") + all[c].name +
                      format(" %.1f", static_cast<double>(max_rss_kb[c]) / 1024);
    for (std::size_t c = 0; c < all.size(); ++c)
        if (!cpu[c].empty() && !failed[c])
            cpu_text +=
                (cpu_text.empty() ? "" : ", ") + all[c].name + format(" %.2f", median(cpu[c]));
    for (std::size_t c = 0; c < all.size(); ++c)
        if (!seen[c].empty() && !failed[c])
            threads += (threads.empty() ? "" : "; ") + all[c].name + ": " +
                       threads_and_cpu(seen[c], cpu[c]);
    out.row(header + "\n" + rule, line);
    out.figure("max RSS (MB), " + label, memory);
    out.figure("CPU seconds (user + system, all threads), " + label, cpu_text);
    if (!threads.empty())
        out.figure("threads at most (Threads: in /proc, every ms) and CPU seconds, " + label,
                   threads);
}

struct PageTimes {
    double first_page_ms = 0;  // from the start to the first prompt
    double turn_ms = 0;        // from the key after a 1 s pause to the next prompt
};

// The first page and the page turn after a 1 s pause at its prompt; the walk is then left
// with Esc.
PageTimes page_times(const std::string& sizewalk, const fs::path& tree, const std::string& readers,
                     Way way) {
    PageTimes times;
    const auto start = Clock::now();
    const OnTerminal on = walk_options(sizewalk, tree, readers, way);
    ferrule::test::PtyHarness h(on.options);
    const ferrule::test::KeyWait probe(program_pid(h, on.program));
    if (!at_page_prompt(h, probe, 0)) throw std::runtime_error("the tree fits one page");
    times.first_page_ms = 1000 * seconds_since(start);
    h.pause(std::chrono::seconds{1});
    const auto pressed = Clock::now();
    std::size_t since = h.output().size();
    h.type(" ");
    const bool more = at_page_prompt(h, probe, since);
    times.turn_ms = 1000 * seconds_since(pressed);
    if (more) {
        since = h.output().size();
        h.press("Esc");
        if (at_page_prompt(h, probe, since)) throw std::runtime_error("Esc did not stop the walk");
    }
    h.type(" ");
    if (!h.wait_for_exit()) throw std::runtime_error("sizewalk did not end");
    return times;
}

// Page timings with the readers (first) and without (second).
using WithAndWithout = std::pair<PageTimes, PageTimes>;

// The medians of `rounds` page timings with the readers and without, each way (in the order
// of kWays), each run prepared by `timed` (which runs the walk given to it).
std::array<WithAndWithout, 2> median_page_times(
    int rounds, const std::function<PageTimes(const std::string& readers, Way way)>& timed) {
    std::vector<double> first[2][2], turn[2][2];
    for (int r = 0; r < rounds; ++r)
        for (std::size_t w = 0; w < kWays.size(); ++w)
            for (int i = 0; i < 2; ++i) {
                const PageTimes t = timed(i == 0 ? "" : "0", kWays[w]);
                first[w][i].push_back(t.first_page_ms);
                turn[w][i].push_back(t.turn_ms);
            }
    std::array<WithAndWithout, 2> medians;
    for (std::size_t w = 0; w < kWays.size(); ++w)
        medians[w] = {{median(first[w][0]), median(turn[w][0])},
                      {median(first[w][1]), median(turn[w][1])}};
    return medians;
}

std::string with_and_without(double with, double without) {
    return format("%.1f ms with readers, ", with) + format("%.1f ms without", without);
}

// The page timing `field` with the readers and without, each way.
std::string each_way(const std::array<WithAndWithout, 2>& times, double PageTimes::*field) {
    std::string text;
    for (std::size_t w = 0; w < kWays.size(); ++w)
        text += (w ? "; " : "") + way_name(kWays[w]) + ": " +
                with_and_without(times[w].first.*field, times[w].second.*field);
    return text;
}

// The page turns of one walk on the terminal, as a person feels them.
struct PageTurns {
    double first_page_ms = 0;     // from the start to the last byte of the first page
    std::vector<double> turn_ms;  // from each key to the last byte of the page it brought
    bool capped = false;          // left with Esc before the last page
    std::string slowest;          // the slowest turn's page: its first and last lines
};

// A page as two of its lines, the first and the last of the report (rows 4 to 21, inside the
// frame).
std::string page_lines(const ferrule::test::PtyHarness& h) {
    const auto inside = [&h](int row) {
        std::string text = h.screen().row_text(row);
        const std::string frame = "\u2588";
        while (text.starts_with(frame) || text.starts_with(" "))
            text.erase(0, text.starts_with(" ") ? 1 : frame.size());
        while (text.ends_with(frame) || text.ends_with(" "))
            text.resize(text.size() - (text.ends_with(" ") ? 1 : frame.size()));
        return text;
    };
    int last = 21;
    while (last > 4 && inside(last).empty()) --last;
    return inside(4) + " ... " + inside(last);
}

// A walk on the terminal, each page prompt answered `pace` after it showed (at once when 0),
// to the exit prompt, or left with Esc after `cap` turns (none when 0). A turn is timed from
// just before the key is written to the moment the last byte of the next page came in, as
// at_page_prompt gives it: when that page stands whole on the screen, to be read.
PageTurns page_turns(const OnTerminal& on, std::chrono::milliseconds pace, std::size_t cap) {
    const auto ms = [](Clock::time_point from, Clock::time_point to) {
        return std::chrono::duration<double, std::milli>(to - from).count();
    };
    PageTurns turns;
    const auto start = Clock::now();
    ferrule::test::PtyHarness h(on.options);
    const ferrule::test::KeyWait probe(program_pid(h, on.program));
    Clock::time_point complete;
    bool more = at_page_prompt(h, probe, 0, &complete);
    turns.first_page_ms = ms(start, complete);
    double slowest_ms = 0;
    while (more) {
        if (cap > 0 && turns.turn_ms.size() >= cap) {
            const std::size_t since = h.output().size();
            h.press("Esc");
            if (at_page_prompt(h, probe, since))
                throw std::runtime_error("Esc did not stop the walk");
            turns.capped = true;
            break;
        }
        if (pace.count() > 0) h.pause(pace);
        const std::size_t since = h.output().size();
        const auto pressed = Clock::now();
        h.type(" ");
        more = at_page_prompt(h, probe, since, &complete);
        turns.turn_ms.push_back(ms(pressed, complete));
        if (turns.turn_ms.back() > slowest_ms) {
            slowest_ms = turns.turn_ms.back();
            turns.slowest = page_lines(h);
        }
    }
    h.type(" ");
    if (!h.wait_for_exit()) throw std::runtime_error("sizewalk did not end");
    return turns;
}

// The nearest-rank percentile of `values` at `share` (0.5, 0.99, 1 for the largest).
double percentile(std::vector<double> values, double share) {
    std::sort(values.begin(), values.end());
    const auto rank =
        static_cast<std::size_t>(std::ceil(share * static_cast<double>(values.size())));
    return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

struct Options {
    std::string sizewalk, case_name, label, shape, slow_disk;
    fs::path tree, scratch;
    int rounds = 3;
    double idle_seconds = 5;
    int delay_ms = 1;
    bool cold = false;              // latency: the caches dropped before every run
    std::size_t paced_turns = 300;  // latency: the turns at a person's pace before Esc
    long files = 1'000'000;         // big-directory
    long wide = 0;  // latency: the files of a directory added to the tree's first pages
    Output out;
};

void case_make(const Options& o) {
    std::printf("tree %s: %ld entries\n", o.shape.c_str(), make_shape(o.tree, o.shape));
    // Written back now, not while the first rounds run.
    ::sync();
}

// As many page prompts as the walk of the tree showed, `prompts`, with no walk: the share of
// the terminal and the pseudo-terminal in sizewalk's figure, which no walk can go below. In
// rounds of its own, each against du, each way against du started the same way.
void paging_alone(const Options& o, long prompts) {
    if (prompts == 0) return;  // no prompt, or sizewalk failed on the tree
    const ferrule::test::HarnessOptions options{
        .program = (fs::read_symlink("/proc/self/exe").parent_path() / "paging_alone").string(),
        .arguments = {std::to_string(prompts)}};
    std::vector<double> seconds[2], ratios[2];
    for (int r = 0; r < o.rounds; ++r)
        for (std::size_t way = 0; way < kWays.size(); ++way) {
            const double du_wall = du(o.tree, kWays[way]).wall;
            const WalkResult w = walk(on_terminal(options, kWays[way]), 0);
            if (w.pages != prompts) throw std::runtime_error("paging alone missed a prompt");
            seconds[way].push_back(w.wall);
            ratios[way].push_back(w.wall / du_wall);
        }
    std::string text = format("%.0f prompts", static_cast<double>(prompts));
    for (std::size_t way = 0; way < kWays.size(); ++way) {
        const double wall = median(seconds[way]);
        text += (way ? "; " : ", ") + way_name(kWays[way]) + format(" in %.2f s", wall) +
                format(", %.0f µs each", 1e6 * wall / static_cast<double>(prompts)) +
                format(", %.2f of du", median(ratios[way]));
    }
    o.out.figure("paging alone (the same prompts, no walk), " + o.label + ", warm", text);
}

void case_warm(const Options& o) {
    du(o.tree, Way::exec);  // warms the cache for all
    long prompts = 0;
    const std::vector<Contender> all = contenders(o.sizewalk, &prompts);
    measure(
        o.label + ", warm", o.tree, all, o.rounds,
        [&all](std::size_t c, const fs::path& tree) { return all[c].run(tree); }, o.out);
    paging_alone(o, prompts);
}

void case_cold(const Options& o) {
    if (!drop_caches()) {
        std::printf("cold rounds left out: dropping the caches needs root\n");
        return;
    }
    const std::vector<Contender> all = contenders(o.sizewalk);
    measure(
        o.label + ", cold", o.tree, all, o.rounds,
        [&all](std::size_t c, const fs::path& tree) {
            drop_caches();
            return all[c].run(tree);
        },
        o.out);
}

void case_idle(const Options& o) {
    std::string text;
    for (const Way way : kWays) {
        const WalkResult w = walk(walk_options(o.sizewalk, o.tree, "", way), o.idle_seconds);
        text += (text.empty() ? "" : ", ") + way_name(way) + format(" %.2f %%", w.idle_cpu_percent);
    }
    o.out.figure("sizewalk CPU while waiting at the exit prompt, " + o.label,
                 text + format(" of one core over %.0f s", o.idle_seconds));
}

void case_page_turn(const Options& o) {
    const MadeTree made(o.scratch / "pages", "pages");
    const fs::path& tree = made.path();
    const bool cold = drop_caches();
    const auto times = median_page_times(std::max(o.rounds, 3), [&](const std::string& r, Way way) {
        if (cold) drop_caches();
        return page_times(o.sizewalk, tree, r, way);
    });
    o.out.figure(std::string("page turn after a 1 s pause, ") + (cold ? "cold" : "warm") +
                     ", 17 directories of 100 files",
                 each_way(times, &PageTimes::turn_ms));
}

void case_slow_disk(const Options& o) {
    std::optional<MadeTree> made;
    if (o.tree.empty()) made.emplace(o.scratch / "slow-source", "slow");
    const fs::path source = made ? made->path() : o.tree;
    const fs::path mountpoint = o.scratch / "slow-mount", stats = o.scratch / "slow-stats";
    const std::string away = std::to_string(o.delay_ms) + " ms away";
    const std::string label =
        "a disk " + away + " (FUSE, nothing cached" +
        (made ? format("; %.0fk entries)", static_cast<double>(made->entries()) / 1000) : ")");
    std::vector<Contender> all = contenders(o.sizewalk);
    for (Contender& c : all)
        if (c.name == "gdu, 1 core") c.run = {};  // du's walk again, at du's price
    std::vector<ferrule::bench::Requests> asked(all.size());
    measure(
        label, source, all, o.rounds,
        [&](std::size_t c, const fs::path& tree) {
            ferrule::bench::SlowDiskMount disk(o.slow_disk, tree, mountpoint, o.delay_ms, stats);
            const RunResult result = all[c].run(disk.path());
            asked[c] = disk.finish(ferrule::bench::Whose::others);
            return result;
        },
        o.out);
    double directories = 1;  // the root
    std::error_code ec;
    for (const auto& entry : fs::recursive_directory_iterator(source))
        if (entry.is_directory(ec) && !entry.is_symlink(ec)) ++directories;
    std::string requests;
    for (std::size_t c = 0; c < all.size(); ++c) {
        if (!all[c].run) continue;
        const ferrule::bench::Requests& r = asked[c];
        std::printf(
            "  requests of %s, last round: %ld (lookup %ld, getattr %ld, opendir %ld, "
            "readdir %ld, readdirplus %ld) from %d threads, %ld from the walking thread, at most "
            "%d at once\n",
            all[c].name.c_str(), r.total, r.by_kind[0], r.by_kind[1], r.by_kind[2], r.by_kind[3],
            r.by_kind[4], r.threads, r.walking_thread, r.peak_in_flight);
        requests +=
            (requests.empty() ? "" : ", ") + all[c].name +
            format(" %.1f", static_cast<double>(r.total) / directories) +
            format(" (walking thread %.1f)", static_cast<double>(r.walking_thread) / directories);
    }
    o.out.figure("requests per directory, a disk " + away + ", last round", requests);
    const auto times = median_page_times(std::max(o.rounds, 3), [&](const std::string& r, Way way) {
        ferrule::bench::SlowDiskMount disk(o.slow_disk, source, mountpoint, o.delay_ms, stats);
        return page_times(o.sizewalk, disk.path(), r, way);
    });
    o.out.figure("first page, a disk " + away, each_way(times, &PageTimes::first_page_ms));
    o.out.figure("page turn after a 1 s pause, a disk " + away,
                 each_way(times, &PageTimes::turn_ms));
}

// What a person feels when paging: every page turn of sizewalk's walk on the terminal, with
// its readers, from the key to the last byte of the next page, the prompts answered at once
// and at a person's pace (150 ms after the prompt shows), each way; rows of the percentiles
// to the table file. The tree is --tree, warm, or cold with --cold (the caches dropped before
// every run), or the slow tree behind the slow disk with --slow-disk, mounted anew for every
// run so that nothing is cached. At a person's pace the walk is left with Esc after
// --paced-turns turns, which keeps the large tree's thousands of pages to a minute.
void case_latency(const Options& o) {
    if (o.cold && !drop_caches()) {
        std::printf("latency, %s, left out: dropping the caches needs root\n", o.label.c_str());
        return;
    }
    std::optional<MadeTree> made;
    if (!o.slow_disk.empty() && o.tree.empty()) made.emplace(o.scratch / "slow-source", "slow");
    const fs::path source = made ? made->path() : o.tree;
    const fs::path mountpoint = o.scratch / "slow-mount", stats = o.scratch / "slow-stats";
    // A directory of many files among the first pages, as mail spools and caches have them:
    // the page that holds it is the one a big directory slows.
    std::optional<TreePlace> wide;
    if (o.wide > 0 && o.slow_disk.empty()) {
        wide.emplace(source / "TOP0" / "Mid1" / "wide");
        if (const std::error_code ec = ferrule::bench::make_flat(wide->path(), o.wide))
            throw std::runtime_error("the wide directory: " + ec.message());
    }
    if (o.slow_disk.empty() && !o.cold) du(source, Way::exec);  // warms the cache
    struct Pacing {
        std::chrono::milliseconds pace;
        std::size_t cap;
    };
    const std::array<Pacing, 2> pacings{
        {{std::chrono::milliseconds{0}, 0}, {std::chrono::milliseconds{150}, o.paced_turns}}};
    struct Pooled {
        std::vector<double> first_ms, turn_ms;
        bool capped = false;
    };
    std::array<std::array<Pooled, kWays.size()>, pacings.size()> pooled;
    for (int r = 0; r < o.rounds; ++r)
        for (std::size_t p = 0; p < pacings.size(); ++p)
            for (std::size_t w = 0; w < kWays.size(); ++w) {
                if (o.cold) drop_caches();
                std::optional<ferrule::bench::SlowDiskMount> disk;
                if (!o.slow_disk.empty())
                    disk.emplace(o.slow_disk, source, mountpoint, o.delay_ms, stats);
                const PageTurns t =
                    page_turns(walk_options(o.sizewalk, disk ? disk->path() : source, "", kWays[w]),
                               pacings[p].pace, pacings[p].cap);
                Pooled& into = pooled[p][w];
                into.first_ms.push_back(t.first_page_ms);
                into.turn_ms.insert(into.turn_ms.end(), t.turn_ms.begin(), t.turn_ms.end());
                into.capped = into.capped || t.capped;
                std::printf(
                    "  latency, %s, %.0f ms pace, %s, round %d: %zu turns, first page "
                    "%.1f ms, slowest turn %.1f ms, its page: %s\n",
                    o.label.c_str(), static_cast<double>(pacings[p].pace.count()),
                    way_name(kWays[w]).c_str(), r + 1, t.turn_ms.size(), t.first_page_ms,
                    t.turn_ms.empty() ? 0.0 : percentile(t.turn_ms, 1), t.slowest.c_str());
                std::fflush(stdout);
            }
    const std::string header =
        "| tree | pacing | way | turns timed | first page ms | p50 ms | "
        "p99 ms | max ms |\n|---|---|---|---|---|---|---|---|";
    for (std::size_t p = 0; p < pacings.size(); ++p)
        for (std::size_t w = 0; w < kWays.size(); ++w) {
            const Pooled& got = pooled[p][w];
            std::string pacing =
                pacings[p].pace.count() == 0
                    ? std::string("at once")
                    : format("%.0f ms", static_cast<double>(pacings[p].pace.count()));
            if (got.capped)
                pacing +=
                    format(", first %.0f turns, then Esc", static_cast<double>(pacings[p].cap));
            std::string line = "| " + o.label + " | " + pacing + " | " + way_name(kWays[w]) +
                               format(" | %.0f", static_cast<double>(got.turn_ms.size())) +
                               format(" | %.1f", median(got.first_ms));
            for (const double share : {0.5, 0.99, 1.0})
                line += got.turn_ms.empty() ? std::string(" | -")
                                            : format(" | %.1f", percentile(got.turn_ms, share));
            o.out.table_row(header, line + " |");
        }
}

// What the file system of `directory` lacks for `files` more empty files in one directory,
// or "" when there is room: their inodes, and their names, at 64 bytes each more than ext4's
// directory takes for them, with a tenth and a gigabyte to spare.
std::string room_lacking(const fs::path& directory, long files) {
    struct statvfs space {};
    if (::statvfs(directory.c_str(), &space) != 0) return "its free space cannot be read";
    const double wanted = 1.1 * static_cast<double>(files);
    // A file system with no fixed count of inodes gives none.
    if (space.f_files > 0 && static_cast<double>(space.f_favail) < wanted)
        return format("%.0f inodes free", static_cast<double>(space.f_favail));
    const double bytes = static_cast<double>(space.f_bavail) * static_cast<double>(space.f_frsize);
    if (bytes < 64 * wanted + 1e9) return format("%.1f GB free", bytes / 1e9);
    return "";
}

// One flat directory of --files empty files, made under the scratch directory for this case:
// du, ncdu, sizewalk's text report, its --tsv, its -o and its walk on the terminal (pages
// answered at once), each exec'd and by sh -c, in interleaved warm rounds; a row each to the
// table file: median seconds, the ratio to du started the same way, and the largest peak.
void case_big_directory(const Options& o) {
    const std::string files = format("%.0f", static_cast<double>(o.files));
    if (const std::string lacking = room_lacking(o.scratch, o.files); !lacking.empty()) {
        std::printf("big directory of %s files left out: %s\n", files.c_str(), lacking.c_str());
        return;
    }
    const TreePlace place(o.scratch / ("big-" + files));
    const fs::path& directory = place.path();
    const auto start = Clock::now();
    if (const std::error_code ec = ferrule::bench::make_flat(directory, o.files)) {
        std::printf("big directory of %s files left out: %s\n", files.c_str(),
                    ec.message().c_str());
        return;
    }
    ::sync();  // written back now, not while the rounds run
    std::printf("  made %s files in one directory in %.1f s\n", files.c_str(),
                seconds_since(start));
    using Args = std::vector<std::string>;
    const auto command = [&directory](Args argv) {
        argv.push_back(directory.string());
        return [argv](const fs::path&, Way way) { return timed_run(argv, way, environ); };
    };
    std::vector<Contender> all;
    add_each_way(all, "du -S --apparent-size -b -x", du);
    if (installed("ncdu"))
        add_each_way(all, "ncdu -0 -x -o /dev/null",
                     command({"ncdu", "-0", "-x", "-o", "/dev/null"}));
    add_each_way(all, "sizewalk DIR > /dev/null", command({o.sizewalk}));
    add_each_way(all, "sizewalk --tsv", command({o.sizewalk, "--tsv"}));
    add_each_way(all, "sizewalk -o /dev/null", command({o.sizewalk, "-o", "/dev/null"}));
    add_each_way(all, "sizewalk on the terminal",
                 [&o](const fs::path& t, Way way) { return terminal_run(o.sizewalk, t, "", way); });
    du(directory, Way::exec);  // warms the cache for all
    const Rounds got =
        run_rounds(files + " files in one directory", directory, all, o.rounds,
                   [&all](std::size_t c, const fs::path& tree) { return all[c].run(tree); });
    const std::string header =
        "| command | files | seconds, exec'd | seconds, sh -c | ratio to du (time), exec'd / sh "
        "-c | max RSS (MB), exec'd | max RSS (MB), sh -c |\n|---|---|---|---|---|---|---|";
    // add_each_way put each command's two ways side by side, exec'd first.
    for (std::size_t c = 0; c + 1 < all.size(); c += 2) {
        const std::string name = all[c].name.substr(0, all[c].name.rfind(", "));
        std::string line = "| " + name + " | " + files;
        for (const std::size_t way : {c, c + 1})
            line += got.failed[way] ? std::string(" | failed")
                                    : format(" | %.2f", median(got.seconds[way]));
        line += " |";
        for (const std::size_t way : {c, c + 1})
            line +=
                (way == c ? " " : " / ") +
                (got.failed[way] ? std::string("failed") : format("%.2f", median(got.ratios[way])));
        for (const std::size_t way : {c, c + 1})
            line += format(" | %.1f", static_cast<double>(got.max_rss_kb[way]) / 1024);
        o.out.table_row(header, line + " |");
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(
            stderr,
            "usage: %s SIZEWALK make|warm|cold|idle|page-turn|slow-disk|latency|big-directory "
            "[--tree DIR] "
            "[--label L] [--rounds N] [--rows FILE] [--figures FILE] [--shape S] "
            "[--idle-seconds S] [--scratch DIR] [--slow-disk PROGRAM] [--delay-ms MS] "
            "[--cpus LIST] [--cold 1] [--paced-turns N] [--files N] [--wide N] [--table FILE]\n",
            argv[0]);
        return 2;
    }
    Options o;
    std::string cpus;
    o.sizewalk = fs::absolute(argv[1]).string();
    o.case_name = argv[2];
    for (int i = 3; i + 1 < argc; i += 2) {
        const std::string option = argv[i], value = argv[i + 1];
        if (option == "--tree") o.tree = value;
        if (option == "--label") o.label = value;
        if (option == "--rounds") o.rounds = std::max(1, std::atoi(value.c_str()));
        if (option == "--rows") o.out.rows_file = value;
        if (option == "--figures") o.out.figures_file = value;
        if (option == "--shape") o.shape = value;
        if (option == "--idle-seconds") o.idle_seconds = std::atof(value.c_str());
        if (option == "--scratch") o.scratch = value;
        if (option == "--slow-disk") o.slow_disk = fs::absolute(value).string();
        if (option == "--delay-ms") o.delay_ms = std::max(0, std::atoi(value.c_str()));
        if (option == "--cpus") cpus = value;
        if (option == "--cold") o.cold = value != "0";
        if (option == "--paced-turns")
            o.paced_turns = static_cast<std::size_t>(std::max(1, std::atoi(value.c_str())));
        if (option == "--table") o.out.table_file = value;
        if (option == "--files") o.files = std::max(1L, std::atol(value.c_str()));
        if (option == "--wide") o.wide = std::max(0L, std::atol(value.c_str()));
    }
    if (o.label.empty()) o.label = o.tree.filename().string();
    if (o.scratch.empty()) o.scratch = fs::temp_directory_path();
    const std::vector<std::pair<std::string, void (*)(const Options&)>> cases{
        {"make", case_make},           {"warm", case_warm},
        {"cold", case_cold},           {"idle", case_idle},
        {"page-turn", case_page_turn}, {"slow-disk", case_slow_disk},
        {"latency", case_latency},     {"big-directory", case_big_directory}};
    try {
        if (!cpus.empty()) held_to_cpus = {on_path("taskset"), "-c", cpus};
        const auto found = std::find_if(cases.begin(), cases.end(),
                                        [&](const auto& c) { return c.first == o.case_name; });
        if (found == cases.end()) throw std::runtime_error("unknown case " + o.case_name);
        found->second(o);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "sizewalk_bench: %s\n", e.what());
        return 1;
    }
}
