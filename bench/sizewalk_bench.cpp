// Times a whole-drive walk of sizewalk on a pseudo-terminal, and its text report, against du
// on the same tree.
//
//   sizewalk_bench PATH-TO-SIZEWALK [--rounds N] [--idle-seconds S] [--tree DIR]
//                  [--shape medium|deep|long-names|wide]
//
// Every page prompt is answered as soon as it shows. The rounds alternate sizewalk and
// `du -S --apparent-size -x`; the medians, the ratio, the peak memory of both and sizewalk's
// CPU use while it waits at its exit prompt are printed. Each round also writes the text
// report (standard output not a terminal), timed against du alike. The shapes besides the
// medium tree are the hard cases for memory: 20,000 levels of 5-character names, 1,000 levels
// of 255-character names, and 1,000,000 entries in one directory.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <vterm.h>

#include <memory>

#include "bench/make_tree.h"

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

// User plus system CPU seconds of a running process, from /proc.
double cpu_seconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::vector<std::string> f((std::istream_iterator<std::string>(fields)), {});
    return (std::stod(f[11]) + std::stod(f[12])) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Whether a process waits in poll (for a key), read off /proc each time. Sleeping alone is
// not enough: it also sleeps while its output waits for room on the terminal.
class PollProbe {
  public:
    explicit PollProbe(pid_t pid)
        : fd_(::open(("/proc/" + std::to_string(pid) + "/syscall").c_str(), O_RDONLY | O_CLOEXEC)) {
    }
    ~PollProbe() {
        if (fd_ >= 0) ::close(fd_);
    }
    PollProbe(const PollProbe&) = delete;
    PollProbe& operator=(const PollProbe&) = delete;

    bool waiting() const {
        char text[512];
        const ssize_t n = ::pread(fd_, text, sizeof text - 1, 0);
        if (n <= 0) return false;
        const std::string_view call(text, static_cast<std::size_t>(n));
        return call.starts_with(std::to_string(SYS_poll) + " ") ||
               call.starts_with(std::to_string(SYS_ppoll) + " ");
    }

  private:
    int fd_;
};

// The screen as a terminal shows it: the program sends only what changed, so its prompts
// can only be read off the screen, not off its output.
class Screen {
  public:
    Screen() : vt_(vterm_new(25, 80), vterm_free) {
        vterm_set_utf8(vt_.get(), 1);
        screen_ = vterm_obtain_screen(vt_.get());
        vterm_screen_reset(screen_, 1);
    }
    void feed(const std::string& bytes) {
        vterm_input_write(vt_.get(), bytes.data(), bytes.size());
    }
    // Row `row` (1-based) as text; characters outside ASCII read as '?'.
    std::string row_text(int row) const {
        std::string text;
        for (int col = 0; col < 80; ++col) {
            VTermScreenCell cell;
            vterm_screen_get_cell(screen_, VTermPos{row - 1, col}, &cell);
            const uint32_t ch = cell.chars[0];
            text += ch == 0 ? ' ' : ch < 128 ? static_cast<char>(ch) : '?';
        }
        return text;
    }

  private:
    std::unique_ptr<VTerm, void (*)(VTerm*)> vt_;
    VTermScreen* screen_ = nullptr;
};

struct WalkResult {
    double wall = 0;  // start to the exit prompt
    double cpu = 0;   // user and system seconds of the whole run
    long max_rss_kb = 0;
    int pages = 0;
    double idle_cpu_percent = -1;
};

class PtyChild {
  public:
    PtyChild(const std::string& program, const std::vector<std::string>& args,
             const std::vector<std::string>& env) {
        winsize size{25, 80, 0, 0};
        pid_ = forkpty(&master_, nullptr, nullptr, &size);
        if (pid_ < 0) throw std::runtime_error("forkpty failed");
        if (pid_ == 0) {
            for (const auto& e : env) putenv(const_cast<char*>(e.c_str()));
            std::vector<char*> argv{const_cast<char*>(program.c_str())};
            for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
    }
    ~PtyChild() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) close(master_);
    }
    PtyChild(const PtyChild&) = delete;
    PtyChild& operator=(const PtyChild&) = delete;

    // Reads what the child wrote within `timeout_us`; false once the child has closed it.
    bool read_some(std::string& into, long timeout_us) {
        pollfd p{master_, POLLIN, 0};
        const timespec wait{timeout_us / 1'000'000, (timeout_us % 1'000'000) * 1000};
        if (ppoll(&p, 1, &wait, nullptr) <= 0) return true;
        char buffer[65536];
        const ssize_t n = read(master_, buffer, sizeof buffer);
        if (n <= 0) return false;
        into.append(buffer, static_cast<std::size_t>(n));
        return true;
    }
    void press(const char* bytes) {
        if (write(master_, bytes, std::strlen(bytes)) < 0) throw std::runtime_error("write");
    }
    pid_t pid() const { return pid_; }
    rusage reap() {
        rusage usage{};
        int status = 0;
        std::string ignored;
        while (wait4(pid_, &status, WNOHANG, &usage) == 0) read_some(ignored, 10'000);
        pid_ = -1;
        return usage;
    }

  private:
    int master_ = -1;
    pid_t pid_ = -1;
};

WalkResult walk(const std::string& sizewalk, const fs::path& tree, double idle_seconds) {
    const std::vector<std::string> env{"FERRULE_DRIVE_W=" + tree.string(), "TERM=xterm-256color",
                                       "ESCDELAY=25", "LANG=C.UTF-8"};
    WalkResult result;
    const auto start = Clock::now();
    PtyChild child(sizewalk, {"W:"}, env);
    Screen screen;
    const PollProbe probe(child.pid());
    // A prompt is answered once the program has shown something since the last answer and
    // sleeps waiting for it.
    bool shown_since_answer = true;
    for (;;) {
        std::string output;
        if (!child.read_some(output, 20)) throw std::runtime_error("sizewalk ended early");
        if (seconds_since(start) > 600) throw std::runtime_error("sizewalk took too long");
        if (!output.empty()) {
            screen.feed(output);
            shown_since_answer = true;
            continue;  // drain everything before judging the screen
        }
        if (!shown_since_answer) continue;
        const std::string status = screen.row_text(25);
        const bool at_exit = status.find("Press any key to exit.") != std::string::npos;
        const bool at_page = status.find("Press any key to continue") != std::string::npos;
        if ((!at_exit && !at_page) || !probe.waiting()) continue;
        if (at_exit) break;
        {
            ++result.pages;
            shown_since_answer = false;
            child.press(" ");
        }
    }
    result.wall = seconds_since(start);
    if (idle_seconds > 0) {
        const double before = cpu_seconds(child.pid());
        const auto idle_start = Clock::now();
        std::string ignored;
        while (seconds_since(idle_start) < idle_seconds) child.read_some(ignored, 100'000);
        result.idle_cpu_percent =
            100 * (cpu_seconds(child.pid()) - before) / seconds_since(idle_start);
    }
    child.press(" ");
    const rusage usage = child.reap();
    result.max_rss_kb = usage.ru_maxrss;
    result.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                 static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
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
    return timed_run({"du", "-S", "--apparent-size", "-x", tree.string()}, environ);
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
    throw std::runtime_error("unknown shape " + shape);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(
            stderr, "usage: %s SIZEWALK [--rounds N] [--idle-seconds S] [--tree DIR] [--shape S]\n",
            argv[0]);
        return 2;
    }
    const std::string sizewalk = fs::absolute(argv[1]).string();
    int rounds = 5;
    double idle_seconds = 5;
    fs::path tree;
    std::string shape = "medium";
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--rounds") rounds = std::atoi(argv[i + 1]);
        if (option == "--idle-seconds") idle_seconds = std::atof(argv[i + 1]);
        if (option == "--tree") tree = argv[i + 1];
        if (option == "--shape") shape = argv[i + 1];
    }
    const bool own_tree = tree.empty();
    if (own_tree) tree = fs::temp_directory_path() / ("sizewalk_bench_" + std::to_string(getpid()));
    try {
        if (!fs::exists(tree)) {
            const long entries = make_shape(tree, shape);
            std::printf("tree: %ld entries below %s\n", entries, tree.c_str());
        }
        du(tree);  // warms the cache for both
        std::vector<double> walks, dus, ratios, texts, text_ratios;
        long max_rss = 0, du_max_rss = 0;
        WalkResult first{};
        for (int r = 0; r < rounds; ++r) {
            const WalkResult w = walk(sizewalk, tree, r == 0 ? idle_seconds : 0);
            if (r == 0) first = w;
            const RunResult du_run = du(tree);
            const double d = du_run.wall;
            du_max_rss = std::max(du_max_rss, du_run.max_rss_kb);
            const double t = text_report(sizewalk, tree);
            walks.push_back(w.wall);
            dus.push_back(d);
            ratios.push_back(w.wall / d);
            texts.push_back(t);
            text_ratios.push_back(t / d);
            max_rss = std::max(max_rss, w.max_rss_kb);
            std::printf(
                "round %d: sizewalk %.3f s (%.3f s CPU, %d pages), du %.3f s, text report "
                "%.3f s\n",
                r + 1, w.wall, w.cpu, w.pages, d, t);
        }
        std::printf("median: sizewalk %.3f s, du %.3f s, ratio %.2f (pairwise median)\n",
                    median(walks), median(dus), median(ratios));
        std::printf("median: text report %.3f s, du %.3f s, ratio %.2f (pairwise median)\n",
                    median(texts), median(dus), median(text_ratios));
        std::printf("max RSS: sizewalk %.1f MB, du %.1f MB\n", static_cast<double>(max_rss) / 1024,
                    static_cast<double>(du_max_rss) / 1024);
        if (idle_seconds > 0)
            std::printf(
                "sizewalk CPU while waiting at the exit prompt: %.2f%% of one core over %.0f s\n",
                first.idle_cpu_percent, idle_seconds);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "sizewalk_bench: %s\n", e.what());
        if (own_tree) remove_tree(tree);
        return 1;
    }
    if (own_tree) remove_tree(tree);
    return 0;
}
