// Times a whole-drive walk of sizewalk on a pseudo-terminal against du on the same tree.
//
//   sizewalk_bench PATH-TO-SIZEWALK [--rounds N] [--idle-seconds S] [--tree DIR]
//
// Every page prompt is answered as soon as it shows. The rounds alternate sizewalk and
// `du -S --apparent-size -x`; the medians, the ratio, sizewalk's peak memory and its CPU use
// while it waits at its exit prompt are printed.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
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
#include <vector>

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

struct WalkResult {
    double wall = 0;  // start to the exit prompt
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

    // Reads what the child wrote within `timeout_ms`; false once the child has closed it.
    bool read_some(std::string& into, int timeout_ms) {
        pollfd p{master_, POLLIN, 0};
        if (poll(&p, 1, timeout_ms) <= 0) return true;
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
        while (wait4(pid_, &status, WNOHANG, &usage) == 0) read_some(ignored, 10);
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
    std::string output;
    std::size_t scanned = 0;
    for (;;) {
        if (!child.read_some(output, 1000)) throw std::runtime_error("sizewalk ended early");
        if (seconds_since(start) > 600) throw std::runtime_error("sizewalk took too long");
        std::size_t at;
        while ((at = output.find("Press any key to continue", scanned)) != std::string::npos) {
            scanned = at + 1;
            ++result.pages;
            child.press(" ");
        }
        if (output.find("Press any key to exit.", scanned) != std::string::npos) break;
        scanned = output.size() > 64 ? output.size() - 64 : 0;
    }
    result.wall = seconds_since(start);
    if (idle_seconds > 0) {
        const double before = cpu_seconds(child.pid());
        const auto idle_start = Clock::now();
        std::string ignored;
        while (seconds_since(idle_start) < idle_seconds) child.read_some(ignored, 100);
        result.idle_cpu_percent =
            100 * (cpu_seconds(child.pid()) - before) / seconds_since(idle_start);
    }
    child.press(" ");
    result.max_rss_kb = child.reap().ru_maxrss;
    return result;
}

double du(const fs::path& tree) {
    const std::string path = tree.string();
    const char* argv[] = {"du", "-S", "--apparent-size", "-x", path.c_str(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const auto start = Clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, "du", &actions, nullptr, const_cast<char**>(argv), environ) != 0)
        throw std::runtime_error("cannot start du");
    int status = 0;
    waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    return seconds_since(start);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s SIZEWALK [--rounds N] [--idle-seconds S] [--tree DIR]\n",
                     argv[0]);
        return 2;
    }
    const std::string sizewalk = fs::absolute(argv[1]).string();
    int rounds = 5;
    double idle_seconds = 5;
    fs::path tree;
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--rounds") rounds = std::atoi(argv[i + 1]);
        if (option == "--idle-seconds") idle_seconds = std::atof(argv[i + 1]);
        if (option == "--tree") tree = argv[i + 1];
    }
    const bool own_tree = tree.empty();
    if (own_tree) tree = fs::temp_directory_path() / ("sizewalk_bench_" + std::to_string(getpid()));
    try {
        if (!fs::exists(tree)) {
            const long entries = ferrule::bench::make_tree(tree, {});
            std::printf("tree: %ld entries below %s\n", entries, tree.c_str());
        }
        du(tree);  // warms the cache for both
        std::vector<double> walks, dus, ratios;
        long max_rss = 0;
        WalkResult first{};
        for (int r = 0; r < rounds; ++r) {
            const WalkResult w = walk(sizewalk, tree, r == 0 ? idle_seconds : 0);
            if (r == 0) first = w;
            const double d = du(tree);
            walks.push_back(w.wall);
            dus.push_back(d);
            ratios.push_back(w.wall / d);
            max_rss = std::max(max_rss, w.max_rss_kb);
            std::printf("round %d: sizewalk %.3f s (%d pages), du %.3f s\n", r + 1, w.wall, w.pages,
                        d);
        }
        std::printf("median: sizewalk %.3f s, du %.3f s, ratio %.2f (pairwise median)\n",
                    median(walks), median(dus), median(ratios));
        std::printf("sizewalk max RSS: %.1f MB\n", static_cast<double>(max_rss) / 1024);
        if (idle_seconds > 0)
            std::printf(
                "sizewalk CPU while waiting at the exit prompt: %.2f%% of one core over %.0f s\n",
                first.idle_cpu_percent, idle_seconds);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "sizewalk_bench: %s\n", e.what());
        if (own_tree) fs::remove_all(tree);
        return 1;
    }
    if (own_tree) fs::remove_all(tree);
    return 0;
}
