// A disk far away: a FUSE file system that passes a directory through read-only and makes
// every lookup, getattr, opendir, readdir and readdirplus wait a set delay before it is
// answered, each request in a worker thread of its own, so that many wait at once as they
// would across a network. Nothing is cached: entries and attributes time out at once and
// directories are read anew, so the kernel asks for everything every time.
//
//   slow_disk SOURCE MOUNTPOINT DELAY_MS [--stats FILE] [--threads N]
//
// It serves until it is unmounted or sent SIGTERM or SIGINT, then writes to FILE what it was
// asked: the requests of each kind, the peak of those in flight at once, and the requests of
// each calling thread.

#define FUSE_USE_VERSION 312
#include <dirent.h>
#include <fcntl.h>
#include <fuse_lowlevel.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

enum Kind { kLookup, kGetattr, kOpendir, kReaddir, kReaddirplus, kKinds };
constexpr std::array<const char*, kKinds> kind_names{"lookup", "getattr", "opendir", "readdir",
                                                     "readdirplus"};

// The requests of one calling thread.
struct Caller {
    pid_t process = 0;
    std::string name;
    std::array<long, kKinds> requests{};
};

// The thread's process and name, read once when it first asks.
Caller describe(pid_t thread) {
    Caller caller;
    const std::string base = "/proc/" + std::to_string(thread);
    std::ifstream(base + "/comm") >> caller.name;
    std::ifstream status(base + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("Tgid:")) caller.process = std::atoi(line.c_str() + 5);
    return caller;
}

class Stats {
  public:
    void count(fuse_req_t req, Kind kind) {
        const pid_t thread = fuse_req_ctx(req)->pid;
        std::unique_lock lock(mutex_);
        auto found = callers_.find(thread);
        if (found == callers_.end()) {
            lock.unlock();
            Caller caller = describe(thread);
            lock.lock();
            found = callers_.try_emplace(thread, std::move(caller)).first;
        }
        ++found->second.requests[kind];
    }
    void begin() {
        const int now = ++in_flight_;
        for (int peak = peak_; now > peak && !peak_.compare_exchange_weak(peak, now);) {
        }
    }
    void end() { --in_flight_; }

    void write(const std::string& path, long delay_ms) {
        std::lock_guard lock(mutex_);
        std::array<long, kKinds> total{};
        for (const auto& [thread, caller] : callers_)
            for (int k = 0; k < kKinds; ++k) total[k] += caller.requests[k];
        std::ofstream out(path);
        out << "delay-ms " << delay_ms << "\npeak-in-flight " << peak_ << "\nkinds";
        for (const char* name : kind_names) out << ' ' << name;
        out << "\ntotal";
        for (long n : total) out << ' ' << n;
        out << '\n';
        // thread TID PROCESS COUNTS... NAME
        for (const auto& [thread, caller] : callers_) {
            out << "thread " << thread << ' ' << caller.process;
            for (long n : caller.requests) out << ' ' << n;
            out << ' ' << caller.name << '\n';
        }
    }

  private:
    std::mutex mutex_;  // the callers only; no request waits its delay under it
    std::map<pid_t, Caller> callers_;
    std::atomic<int> in_flight_{0}, peak_{0};
};

// A file or directory the kernel knows, by its path below the source; the kernel's node id is
// its address.
struct Node {
    std::string path;  // "." for the root
    std::uint64_t lookups = 0;
};

struct OpenDirectory {
    std::unique_ptr<DIR, int (*)(DIR*)> stream;
    off_t offset = 0;
    dirent* pending = nullptr;  // read but not yet sent
};

struct Disk {
    int source = -1;
    std::chrono::milliseconds delay{};
    Stats stats;
    std::mutex nodes_mutex;
    std::map<std::pair<dev_t, ino_t>, std::unique_ptr<Node>> nodes;
    Node root{".", 0};

    Node& node(fuse_ino_t ino) {
        return ino == FUSE_ROOT_ID ? root : *reinterpret_cast<Node*>(ino);
    }
    fuse_ino_t id(Node& n) { return &n == &root ? FUSE_ROOT_ID : reinterpret_cast<fuse_ino_t>(&n); }
};

Disk& disk(fuse_req_t req) {
    return *static_cast<Disk*>(fuse_req_userdata(req));
}

// One request of a delayed kind: counted, in flight, and waiting its delay as it starts.
class Delayed {
  public:
    Delayed(fuse_req_t req, Kind kind) : disk_(disk(req)) {
        disk_.stats.count(req, kind);
        disk_.stats.begin();
        std::this_thread::sleep_for(disk_.delay);
    }
    ~Delayed() { disk_.stats.end(); }
    Delayed(const Delayed&) = delete;
    Delayed& operator=(const Delayed&) = delete;

  private:
    Disk& disk_;
};

std::string child_path(const Node& parent, const char* name) {
    return parent.path == "." ? std::string(name) : parent.path + '/' + name;
}

// Finds the entry `name` of `parent` and takes one lookup of it for the kernel; false with
// errno when it is not there.
bool look_up(Disk& d, const Node& parent, const char* name, fuse_entry_param& entry) {
    entry = {};
    std::string path = child_path(parent, name);
    if (::fstatat(d.source, path.c_str(), &entry.attr, AT_SYMLINK_NOFOLLOW) != 0) return false;
    std::lock_guard lock(d.nodes_mutex);
    auto& slot = d.nodes[{entry.attr.st_dev, entry.attr.st_ino}];
    if (!slot) slot = std::make_unique<Node>(Node{std::move(path), 0});
    ++slot->lookups;
    entry.ino = d.id(*slot);
    return true;
}

void forget_node(Disk& d, fuse_ino_t ino, std::uint64_t count) {
    if (ino == FUSE_ROOT_ID) return;
    std::lock_guard lock(d.nodes_mutex);
    Node& n = d.node(ino);
    n.lookups -= std::min(count, n.lookups);
    if (n.lookups > 0) return;
    struct stat st {};
    if (::fstatat(d.source, n.path.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        const auto found = d.nodes.find({st.st_dev, st.st_ino});
        if (found != d.nodes.end() && found->second.get() == &n) {
            d.nodes.erase(found);
            return;
        }
    }
    // Gone from the source since: find it by address.
    std::erase_if(d.nodes, [&](const auto& entry) { return entry.second.get() == &n; });
}

void on_init(void*, fuse_conn_info* conn) {
    if (conn->capable & FUSE_CAP_PARALLEL_DIROPS) conn->want |= FUSE_CAP_PARALLEL_DIROPS;
}

void on_lookup(fuse_req_t req, fuse_ino_t parent, const char* name) {
    const Delayed delayed(req, kLookup);
    Disk& d = disk(req);
    fuse_entry_param entry;
    if (!look_up(d, d.node(parent), name, entry))
        fuse_reply_err(req, errno);
    else
        fuse_reply_entry(req, &entry);
}

void on_forget(fuse_req_t req, fuse_ino_t ino, std::uint64_t count) {
    forget_node(disk(req), ino, count);
    fuse_reply_none(req);
}

void on_forget_multi(fuse_req_t req, std::size_t count, fuse_forget_data* forgets) {
    for (std::size_t i = 0; i < count; ++i)
        forget_node(disk(req), forgets[i].ino, forgets[i].nlookup);
    fuse_reply_none(req);
}

void on_getattr(fuse_req_t req, fuse_ino_t ino, fuse_file_info*) {
    const Delayed delayed(req, kGetattr);
    Disk& d = disk(req);
    struct stat st {};
    if (::fstatat(d.source, d.node(ino).path.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        fuse_reply_err(req, errno);
    else
        fuse_reply_attr(req, &st, 0);
}

void on_readlink(fuse_req_t req, fuse_ino_t ino) {
    Disk& d = disk(req);
    std::vector<char> target(PATH_MAX + 1);
    const ssize_t n = ::readlinkat(d.source, d.node(ino).path.c_str(), target.data(), PATH_MAX);
    if (n < 0) return void(fuse_reply_err(req, errno));
    target[static_cast<std::size_t>(n)] = '\0';
    fuse_reply_readlink(req, target.data());
}

void on_opendir(fuse_req_t req, fuse_ino_t ino, fuse_file_info* fi) {
    const Delayed delayed(req, kOpendir);
    Disk& d = disk(req);
    const int fd = ::openat(d.source, d.node(ino).path.c_str(),
                            O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return void(fuse_reply_err(req, errno));
    auto open = std::make_unique<OpenDirectory>(OpenDirectory{{::fdopendir(fd), ::closedir}});
    if (!open->stream) {
        const int error = errno;
        ::close(fd);
        return void(fuse_reply_err(req, error));
    }
    fi->fh = reinterpret_cast<std::uint64_t>(open.get());
    if (fuse_reply_open(req, fi) == 0) open.release();
}

void on_releasedir(fuse_req_t req, fuse_ino_t, fuse_file_info* fi) {
    std::unique_ptr<OpenDirectory>(reinterpret_cast<OpenDirectory*>(fi->fh)).reset();
    fuse_reply_err(req, 0);
}

// Fills one buffer of `size` bytes with the entries from `offset` on; with `plus`, each with
// its attributes and a lookup taken for the kernel, as readdirplus answers.
void read_directory(fuse_req_t req, fuse_ino_t ino, std::size_t size, off_t offset,
                    fuse_file_info* fi, bool plus) {
    const Delayed delayed(req, plus ? kReaddirplus : kReaddir);
    Disk& d = disk(req);
    auto& open = *reinterpret_cast<OpenDirectory*>(fi->fh);
    if (offset != open.offset) {
        ::seekdir(open.stream.get(), offset);
        open.pending = nullptr;
        open.offset = offset;
    }
    std::vector<char> buffer(size);
    std::size_t used = 0;
    for (;;) {
        if (!open.pending) {
            errno = 0;
            open.pending = ::readdir(open.stream.get());
            if (!open.pending) {
                if (errno != 0 && used == 0) return void(fuse_reply_err(req, errno));
                break;
            }
        }
        const dirent& e = *open.pending;
        char* at = buffer.data() + used;
        const std::size_t left = size - used;
        std::size_t length = 0;
        if (plus) {
            fuse_entry_param entry{};
            const bool dots = std::strcmp(e.d_name, ".") == 0 || std::strcmp(e.d_name, "..") == 0;
            if (dots || !look_up(d, d.node(ino), e.d_name, entry)) {
                entry = {};
                entry.attr.st_ino = e.d_ino;
                entry.attr.st_mode = static_cast<mode_t>(e.d_type) << 12;
            }
            length = fuse_add_direntry_plus(req, at, left, e.d_name, &entry, e.d_off);
            if (length > left) {
                if (entry.ino != 0) forget_node(d, entry.ino, 1);
                break;
            }
        } else {
            struct stat st {};
            st.st_ino = e.d_ino;
            st.st_mode = static_cast<mode_t>(e.d_type) << 12;
            length = fuse_add_direntry(req, at, left, e.d_name, &st, e.d_off);
            if (length > left) break;
        }
        used += length;
        open.offset = e.d_off;
        open.pending = nullptr;
    }
    fuse_reply_buf(req, buffer.data(), used);
}

void on_readdir(fuse_req_t req, fuse_ino_t ino, std::size_t size, off_t offset,
                fuse_file_info* fi) {
    read_directory(req, ino, size, offset, fi, false);
}

void on_readdirplus(fuse_req_t req, fuse_ino_t ino, std::size_t size, off_t offset,
                    fuse_file_info* fi) {
    read_directory(req, ino, size, offset, fi, true);
}

void on_statfs(fuse_req_t req, fuse_ino_t) {
    struct statvfs st {};
    if (::fstatvfs(disk(req).source, &st) != 0) return void(fuse_reply_err(req, errno));
    fuse_reply_statfs(req, &st);
}

fuse_lowlevel_ops operations() {
    fuse_lowlevel_ops ops{};
    ops.init = on_init;
    ops.lookup = on_lookup;
    ops.forget = on_forget;
    ops.forget_multi = on_forget_multi;
    ops.getattr = on_getattr;
    ops.readlink = on_readlink;
    ops.opendir = on_opendir;
    ops.readdir = on_readdir;
    ops.readdirplus = on_readdirplus;
    ops.releasedir = on_releasedir;
    ops.statfs = on_statfs;
    return ops;
}

struct SessionDeleter {
    void operator()(fuse_session* se) const { fuse_session_destroy(se); }
};
struct ConfigDeleter {
    void operator()(fuse_loop_config* c) const { fuse_loop_cfg_destroy(c); }
};

class Mounted {
  public:
    Mounted(fuse_session* se, const char* mountpoint) : se_(se) {
        if (fuse_session_mount(se, mountpoint) != 0) throw std::runtime_error("cannot mount");
    }
    ~Mounted() { fuse_session_unmount(se_); }
    Mounted(const Mounted&) = delete;
    Mounted& operator=(const Mounted&) = delete;

  private:
    fuse_session* se_;
};

// SIGINT, SIGTERM and SIGHUP, taken by a thread of their own, unmount: only that wakes every
// worker blocked reading the device, where a handler would wake one thread at most.
class UnmountOnSignal {
  public:
    explicit UnmountOnSignal(fuse_session* se) {
        sigemptyset(&signals_);
        for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&signals_, s);
        pthread_sigmask(SIG_BLOCK, &signals_, nullptr);
        watcher_ = std::thread([this, se] {
            int signal = 0;
            sigwait(&signals_, &signal);
            fuse_session_exit(se);
            fuse_session_unmount(se);
        });
    }
    // Unmounted from outside: the watcher still waits for its signal.
    ~UnmountOnSignal() {
        pthread_kill(watcher_.native_handle(), SIGTERM);
        watcher_.join();
    }
    UnmountOnSignal(const UnmountOnSignal&) = delete;
    UnmountOnSignal& operator=(const UnmountOnSignal&) = delete;

  private:
    sigset_t signals_{};
    std::thread watcher_;
};

class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s SOURCE MOUNTPOINT DELAY_MS [--stats FILE] [--threads N]\n",
                     argv[0]);
        return 2;
    }
    std::string stats_path;
    unsigned threads = 128;
    for (int i = 4; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--stats") == 0) stats_path = argv[i + 1];
        if (std::strcmp(argv[i], "--threads") == 0)
            threads = static_cast<unsigned>(std::max(1, std::atoi(argv[i + 1])));
    }
    try {
        const FileDescriptor source(::open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (source.get() < 0) throw std::runtime_error(std::string("cannot open ") + argv[1]);
        Disk d;
        d.source = source.get();
        d.delay = std::chrono::milliseconds(std::max(0, std::atoi(argv[3])));

        char program[] = "slow_disk";
        char* fuse_argv[] = {program, nullptr};
        fuse_args args = FUSE_ARGS_INIT(1, fuse_argv);
        const fuse_lowlevel_ops ops = operations();
        const std::unique_ptr<fuse_session, SessionDeleter> se(
            fuse_session_new(&args, &ops, sizeof ops, &d));
        if (!se) throw std::runtime_error("cannot start the session");
        {
            const Mounted mounted(se.get(), argv[2]);
            const UnmountOnSignal unmount_on_signal(se.get());
            const std::unique_ptr<fuse_loop_config, ConfigDeleter> config(fuse_loop_cfg_create());
            // Every worker stays: a thread started for each burst would cost more than the
            // requests themselves on a short delay.
            fuse_loop_cfg_set_max_threads(config.get(), threads);
            fuse_loop_cfg_set_idle_threads(config.get(), threads);
            fuse_loop_cfg_set_clone_fd(config.get(), 1);
            fuse_session_loop_mt(se.get(), config.get());
        }
        if (!stats_path.empty()) d.stats.write(stats_path, d.delay.count());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "slow_disk: %s\n", e.what());
        return 1;
    }
    return 0;
}
