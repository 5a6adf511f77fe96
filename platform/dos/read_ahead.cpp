#include "platform/dos/read_ahead.h"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/dos/dir_search.h"
#include "platform/dos/open_directories.h"
#include "platform/dos/worker_signals.h"

namespace ferrule::dos {

namespace {

// Readers for the CPUs; beyond them, only where requests wait on the disk, not the CPUs.
constexpr int kMostReaders = 8;
// A walk starts with fewer: on a warm local disk a reader takes some five times as long over
// a directory as the walk does, so a few keep the walk going, and each one more only adds
// to the contention. Another is started, up to one per CPU, each time the walk has had to
// wait this often, in so many of its takes, for a reading that a reader was still reading
// while no reader was idle. (Down a chain of single directories the walk waits for every
// level whatever the readers, and the others are idle.)
constexpr int kFirstReaders = 4;
constexpr int kWaitsForAnotherReader = 16;
constexpr int kTakesCountedForWaits = 256;
constexpr int kMostReadersOnASlowDisk = 32;
// A reader's requests (opens, examinations, listings) taking this long on average mean a
// disk that a reader mostly waits for: a network or a cold one. On a local, warm disk they
// take a few microseconds.
constexpr std::chrono::nanoseconds kSlowRequest = std::chrono::microseconds(100);
// Descriptors each reader more than kMostReaders needs room for: its reading, the one it
// keeps to check it by and one for below, with a margin.
constexpr rlim_t kDescriptorsPerExtraReader = 8;

// What the readers may hold that the walk has not taken yet: readings, ready or being read,
// and the entries in them, those being read too (a directory with more entries than that
// is left to the walk); and directories held open, besides the one each is reading.
struct Bounds {
    std::size_t readings = 2048;
    std::size_t entries = 65536;
    std::size_t directories = 24;
};

// Ready readings that keep their directory open, to be checked by it when the walk takes
// them: those the walk comes to first. Fewer than the descriptors the readers start with
// (kFewestDescriptors), the walk's own and the program's taken off; one that is not kept
// open is checked by its name.
constexpr std::size_t kReadingsKeptOpen = 160;

// The bounds; in a build with the tests, FERRULE_READ_AHEAD_BOUNDS ("readings,entries,
// directories") sets them, so that a small tree can reach them.
Bounds read_ahead_bounds() {
    Bounds bounds;
#ifdef FERRULE_TEST_BOUNDS
    if (const char* set = std::getenv("FERRULE_READ_AHEAD_BOUNDS")) {
        std::size_t readings = 0;
        std::size_t entries = 0;
        std::size_t directories = 0;
        if (std::sscanf(set, "%zu,%zu,%zu", &readings, &entries, &directories) == 3 &&
            readings > 0 && entries > 0 && directories > 0)
            bounds = {readings, entries, directories};
    }
#endif
    return bounds;
}

// Entries a reader counts against the bound at a time, not to share one counter per entry.
constexpr std::size_t kEntriesCountedAtOnce = 64;
// Below this many descriptors the walk's own open directories come first.
constexpr rlim_t kFewestDescriptors = 256;
// When the walk comes back after a pause this long (a page prompt, as a rule), the readers
// check the next readings again for it, all at once, so that a slow disk does not answer
// a page's checks one after the other. Such a check stands for the walk's own only while
// it is this fresh and the walk has not paused since it was made.
using Clock = std::chrono::steady_clock;
constexpr std::chrono::milliseconds kPause{20};
constexpr std::chrono::milliseconds kFreshCheck{50};
// Ready readings checked again that way: a page of them, and some.
constexpr std::size_t kCheckedOnResuming = 32;

// Ready readings the walk takes off the front of the plan at once, under the lock, to take
// them one by one without it: the readers then meet the walk at the lock once in so many
// directories, not at every one.
constexpr std::size_t kTakenAtOnce = 32;

// Subdirectories planned at a time from one directory, so that a wide one does not fill
// the plan.
constexpr std::size_t kPlannedAtOnce = 8;

using Listing = std::shared_ptr<const DirectoryListing>;

enum class State : std::uint8_t { waiting, reading, ready, failed };

// One step of the plan. A directory to fetch, the entry `index` of `parent`; or, as a
// marker, the subdirectories of `parent` from its entry `index` on, not planned yet (and,
// with `climb`, after them those that follow `parent` in its own parent, and so on up).
struct Slot {
    Listing parent;
    std::size_t index = 0;
    int depth = 0;  // of the directory fetched or of those the marker stands for
    bool marker = false;
    bool climb = false;
    State state = State::waiting;
    bool dropped = false;  // no longer in the plan
    std::shared_ptr<DirectoryListing> reading;
    UniqueFd fd;  // open on the reading's directory, to check the reading by when it is taken
    // A check by a reader for the walk: asked for, being made (outside the lock, through
    // `fd`, which nobody else closes meanwhile), and when the last one that passed began.
    bool check_wanted = false;
    bool checking = false;
    std::optional<Clock::time_point> checked;
};
using SlotPtr = std::shared_ptr<Slot>;

SlotPtr marker(Listing parent, std::size_t from, int depth, bool climb) {
    auto slot = std::make_shared<Slot>();
    slot->parent = std::move(parent);
    slot->index = from;
    slot->depth = depth;
    slot->marker = true;
    slot->climb = climb;
    return slot;
}

bool walkable(const ListedEntry& entry) {
    return entry.attribute == kDirectory;
}

// A batch of entries that one reader has listed and idle readers help it examine, a chunk
// at a time, so that a big directory has many requests in flight on a slow disk.
struct SharedBatch {
    std::size_t count = 0;
    const std::function<void(std::size_t)>* examine = nullptr;
    std::atomic<std::size_t> next{0};  // the first entry not taken up
    std::atomic<std::size_t> done{0};  // entries examined, or given up when stopped
};
using BatchPtr = std::shared_ptr<SharedBatch>;

constexpr std::size_t kSharedChunk = 16;
// A smaller batch is examined by the reader that listed it alone.
constexpr std::size_t kSharedFrom = 2 * kSharedChunk;
// A batch this big is of a directory big enough to start a reader for, to help with it.
constexpr std::size_t kBigBatch = 8 * kSharedChunk;

// Examines chunks of `batch` until none is left, or gives them up once `stop` is set; how
// many it examined.
std::size_t help_with(SharedBatch& batch, const std::atomic<bool>& stop) {
    std::size_t examined = 0;
    for (;;) {
        const std::size_t from = batch.next.fetch_add(kSharedChunk);
        if (from >= batch.count) return examined;
        const std::size_t to = std::min(from + kSharedChunk, batch.count);
        for (std::size_t i = from; i < to && !stop.load(std::memory_order_relaxed); ++i) {
            (*batch.examine)(i);
            ++examined;
        }
        if (batch.done.fetch_add(to - from) + (to - from) == batch.count) batch.done.notify_all();
    }
}

// What a reader lets go of (a reading nobody wants, descriptors) is closed the next time it
// lets go of the lock anyway, to read or to wait, not in a lock round trip of its own.
struct LetGo {
    std::shared_ptr<DirectoryListing> reading;
    UniqueFd fds[3];

    bool empty() const {
        return !reading && std::none_of(std::begin(fds), std::end(fds),
                                        [](const UniqueFd& fd) { return bool(fd); });
    }
    void add(UniqueFd fd) {
        for (UniqueFd& place : fds)
            if (!place) {
                place = std::move(fd);
                return;
            }
    }
    void reset() {
        reading.reset();
        for (UniqueFd& fd : fds) fd.reset();
    }
};

// Entries of this reader's reading that other readers examined, not to count them as its
// own requests.
thread_local std::size_t examined_by_others = 0;

// The pool's lock. Its holders keep it for a few hundred nanoseconds, and a reader that
// slept on it at once would spend more on the sleep and the wake than on the wait: it spins
// a little first, as glibc's adaptive mutexes do.
class PoolLock {
  public:
    PoolLock() {
        pthread_mutexattr_t attributes;
        ::pthread_mutexattr_init(&attributes);
        ::pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_ADAPTIVE_NP);
        ::pthread_mutex_init(&mutex_, &attributes);
        ::pthread_mutexattr_destroy(&attributes);
    }
    ~PoolLock() { ::pthread_mutex_destroy(&mutex_); }
    PoolLock(const PoolLock&) = delete;
    PoolLock& operator=(const PoolLock&) = delete;

    void lock() { ::pthread_mutex_lock(&mutex_); }
    void unlock() { ::pthread_mutex_unlock(&mutex_); }

  private:
    pthread_mutex_t mutex_;
};

}  // namespace

struct ReadAhead::Pool {
    const Bounds bounds = read_ahead_bounds();
    PoolLock lock;
    std::condition_variable_any work;   // for the readers: something to fetch, or the end
    std::condition_variable_any ready;  // for the walk: a reading it waits for is there
    std::atomic<bool> stop{false};

    std::deque<SlotPtr> plan;  // in the walk's order
    std::size_t settled = 0;   // slots at its front that no reader needs to look at again
    HeldDirectories held{bounds.directories};
    std::size_t ahead_readings = 0;  // ready or being read
    std::size_t readings_kept_open = 0;
    // In the ready ones and those being read; readers add to it outside the lock.
    std::atomic<std::size_t> ahead_entries{0};
    // Set when the bounds are reached, cleared once the walk has taken a quarter of it, so
    // that the readers wake for work in batches, not for every reading taken.
    bool filled = false;

    // The walk's own: ready readings taken off the front of the plan, which no reader looks
    // at any more; and what it took of them since it last took the lock, counted against the
    // bounds until it next does.
    std::deque<SlotPtr> taken_ahead;
    struct Unlocked {
        std::size_t readings = 0;
        std::size_t entries = 0;
        std::size_t kept_open = 0;
    } taken_unlocked;
    // The walk's own too: the step it took last, and the reading it was handed.
    const DirectoryListing* taken_parent = nullptr;
    std::size_t taken_index = 0;
    int taken_depth = 0;
    const DirectoryListing* handed = nullptr;

    std::vector<BatchPtr> batches;  // being examined, idle readers welcome
    std::vector<std::thread> readers;
    int most_readers = 0;      // started lazily up to this many, when the disk is slow
    int readers_for_cpus = 0;  // or up to this many, when the walk waits for them
    int walk_waited = 0;       // in the last takes counted
    int takes_counted = 0;
    // A moving average of the time one request of a reader takes.
    std::chrono::nanoseconds request_time{0};
    int idle = 0;                      // readers waiting for work
    const Slot* walk_waits = nullptr;  // the slot the walk waits for a reader to finish
    std::vector<SlotPtr> checks;       // readings the walk wants checked again, in its order
    // The walk's last take, and when it came back from its last pause.
    Clock::time_point last_take{};
    Clock::time_point resumed{};

    // Wakes a reader, or all, only when one waits for work: a wake costs the waker too.
    void wake_one() {
        if (idle > 0) work.notify_one();
    }
    void wake_all() {
        if (idle > 0) work.notify_all();
    }

    bool within_bounds() const {
        return ahead_readings < bounds.readings && ahead_entries.load() < bounds.entries;
    }

    // Lets the readers go on once the walk has taken a quarter of what they may hold.
    void release_bounds() {
        if (filled && ahead_readings <= bounds.readings * 3 / 4 &&
            ahead_entries.load() <= bounds.entries * 3 / 4) {
            filled = false;
            wake_all();
        }
    }

    void drop(const SlotPtr& slot) {
        slot->dropped = true;
        if (slot->state == State::ready) {
            --ahead_readings;
            ahead_entries -= slot->reading->entries.size();
        }
        slot->reading.reset();
        if (slot->fd) --readings_kept_open;
        if (!slot->checking) slot->fd.reset();  // else the reader checking lets it go
        release_bounds();
    }

    // Takes the ready readings at the front of the plan off it for the walk, as many as it
    // takes at once: while they are ready and no reader is to check them.
    void take_ahead() {
        std::size_t moved = 0;
        while (taken_ahead.size() < kTakenAtOnce) {
            while (!plan.empty() && plan.front()->marker) expand(0);
            if (plan.empty()) break;
            const Slot& slot = *plan.front();
            if (slot.state != State::ready || slot.check_wanted || slot.checking) break;
            taken_ahead.push_back(std::move(plan.front()));
            plan.pop_front();
            ++moved;
        }
        settled = settled > moved ? settled - moved : 0;
    }

    // Puts what the walk took ahead and has not taken back at the front of the plan, as it
    // was.
    void give_back_taken_ahead() {
        settled += taken_ahead.size();
        for (; !taken_ahead.empty(); taken_ahead.pop_back()) plan.push_front(taken_ahead.back());
    }

    // The walk's take of the entry `index` of `parent`, at `now`.
    void note_take(const Listing& parent, std::size_t index, int depth, Clock::time_point now) {
        taken_parent = parent.get();
        taken_index = index;
        taken_depth = depth;
        last_take = now;
    }

    // Whether a reader's check of `slot` stands for the walk's own at `now`: made since the
    // walk came back from its last pause, and fresh.
    bool checked_for_walk(const Slot& slot, Clock::time_point now) const {
        return slot.checked && *slot.checked >= resumed && now - *slot.checked < kFreshCheck;
    }

    // What the walk took without the lock, counted off the bounds and among its takes.
    void count_taken_unlocked() {
        if (taken_unlocked.readings == 0) return;
        ahead_readings -= taken_unlocked.readings;
        ahead_entries -= taken_unlocked.entries;
        readings_kept_open -= taken_unlocked.kept_open;
        takes_counted += static_cast<int>(taken_unlocked.readings);
        taken_unlocked = {};
        release_bounds();
    }

    void drop_all() {
        give_back_taken_ahead();
        for (const SlotPtr& slot : plan) drop(slot);
        plan.clear();
        settled = 0;
        taken_parent = nullptr;
    }

    // Replaces the marker at `at` by the steps it stands for.
    void expand(std::size_t at) {
        const SlotPtr m = plan[at];
        const DirectoryListing& parent = *m->parent;
        std::vector<SlotPtr> steps;
        std::size_t i = m->index;
        for (; i < parent.entries.size() && steps.size() < kPlannedAtOnce; ++i) {
            if (!walkable(parent.entries[i])) continue;
            auto step = std::make_shared<Slot>();
            step->parent = m->parent;
            step->index = i;
            step->depth = m->depth;
            steps.push_back(std::move(step));
        }
        if (i < parent.entries.size())
            steps.push_back(marker(m->parent, i, m->depth, m->climb));
        else if (m->climb && parent.parent)
            steps.push_back(marker(parent.parent, parent.index_in_parent + 1, m->depth - 1, true));
        plan.erase(plan.begin() + static_cast<std::ptrdiff_t>(at));
        plan.insert(plan.begin() + static_cast<std::ptrdiff_t>(at), steps.begin(), steps.end());
    }

    // Where `slot` is in the plan; -1 (so that what follows it goes first) when the walk has
    // taken it. A slot is taken up where the settled front of the plan ends, and the walk
    // works on the plan far ahead of it: it is looked for from there, back and then on, not
    // from the front, where thousands of ready readings may wait.
    std::ptrdiff_t position(const SlotPtr& slot) const {
        const auto from =
            plan.begin() + static_cast<std::ptrdiff_t>(std::min(settled, plan.size()));
        const auto back = std::find(std::make_reverse_iterator(from), plan.rend(), slot);
        if (back != plan.rend()) return std::distance(plan.begin(), back.base()) - 1;
        const auto on = std::find(from, plan.end(), slot);
        return on == plan.end() ? -1 : std::distance(plan.begin(), on);
    }

    // The first directory of the plan that no reader has taken up, when the bounds allow.
    SlotPtr next_to_fetch() {
        if (!within_bounds()) filled = true;
        if (filled) return nullptr;
        for (; settled < plan.size(); ++settled) {
            while (settled < plan.size() && plan[settled]->marker) expand(settled);
            if (settled < plan.size() && plan[settled]->state == State::waiting)
                return plan[settled];
        }
        return nullptr;
    }

    // One more reader; under the lock, or before any reader runs. It is started with the
    // signals blocked, which stay with the program's main thread, whatever thread starts
    // it. False when no thread could be had: then no more are tried.
    bool start_reader() {
        const sigset_t blocked = signals_for_workers();
        sigset_t previous;
        ::pthread_sigmask(SIG_BLOCK, &blocked, &previous);
        bool started = true;
        try {
            readers.emplace_back([this] {
                // Named, so that a user (and a test) can tell the readers from the walk.
                ::pthread_setname_np(::pthread_self(), "read-ahead");
                read_ahead();
            });
        } catch (const std::system_error&) {
            most_readers = static_cast<int>(readers.size());
            started = false;
        }
        ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        return started;
    }

    // Counts a reading's `requests` that took `elapsed` in all; one more reader when every
    // reader is busy and they wait on the disk.
    void measure(std::chrono::nanoseconds elapsed, std::size_t requests) {
        const auto sample = elapsed / static_cast<std::int64_t>(requests);
        request_time += (sample - request_time) / 8;
        if (stop.load() || idle > 0 || request_time < kSlowRequest ||
            std::ssize(readers) >= most_readers)
            return;
        start_reader();
    }

    // For the walk, which waited for readers too often, or for a big directory that no idle
    // reader helps with: one more, while the CPUs allow; true when started.
    bool another_reader_for_the_cpus() {
        walk_waited = 0;
        if (stop.load() || std::ssize(readers) >= std::min(readers_for_cpus, most_readers))
            return false;
        return start_reader();
    }

    // A reading the walk wants checked again, marked as being checked.
    SlotPtr check_to_make() {
        while (!checks.empty()) {
            SlotPtr slot = std::move(checks.front());
            checks.erase(checks.begin());
            if (slot->dropped || !slot->check_wanted || !slot->fd) continue;
            slot->check_wanted = false;
            slot->checking = true;
            return slot;
        }
        return nullptr;
    }

    // Checks `slot` through its descriptor outside the lock, as the walk would.
    void make_check(const SlotPtr& slot, std::unique_lock<PoolLock>& locked) {
        const int fd = slot->fd.get();
        const std::shared_ptr<const DirectoryListing> reading = slot->reading;
        locked.unlock();
        const Clock::time_point began = Clock::now();
        const bool passed = reading && unchanged_since_read(*reading, fd);
        locked.lock();
        slot->checking = false;
        if (passed) slot->checked = began;
        UniqueFd let_go;
        if (slot->dropped) let_go = std::move(slot->fd);
        if (walk_waits == slot.get()) ready.notify_one();
        if (let_go) {
            locked.unlock();
            let_go.reset();
            locked.lock();
        }
    }

    // For the walk, back after a pause: the ready readings it comes to next, checked again
    // by the readers at once.
    void ask_checks() {
        checks.clear();
        for (std::size_t i = 0; i < plan.size() && checks.size() < kCheckedOnResuming; ++i) {
            const SlotPtr& slot = plan[i];
            if (slot->marker || slot->state != State::ready || !slot->fd) continue;
            slot->check_wanted = true;
            checks.push_back(slot);
        }
        if (!checks.empty()) wake_all();
    }

    BatchPtr batch_to_help() const {
        for (const BatchPtr& batch : batches)
            if (batch->next.load() < batch->count) return batch;
        return nullptr;
    }

    // For a reader: examines a batch it has listed, with the readers that are idle. False
    // when stopped before all were examined.
    bool share(std::size_t count, const std::function<void(std::size_t)>& examine) {
        const auto batch = std::make_shared<SharedBatch>();
        batch->count = count;
        batch->examine = &examine;
        bool shared = false;
        if (count >= kSharedFrom) {
            const std::lock_guard locked(lock);
            // A big directory and nobody idle to help: a walk waits for it as one reading.
            const bool helper = idle == 0 && count >= kBigBatch && another_reader_for_the_cpus();
            if ((idle > 0 || helper) && !stop.load()) {
                batches.push_back(batch);
                shared = true;
                work.notify_all();
            }
        }
        const std::size_t own = help_with(*batch, stop);
        for (std::size_t done; (done = batch->done.load()) != count;) batch->done.wait(done);
        if (shared) {
            const std::lock_guard locked(lock);
            std::erase(batches, batch);
        }
        examined_by_others += count - own;
        return !stop.load();
    }

    void read_ahead();
    void fetch(const SlotPtr& slot, std::unique_lock<PoolLock>& locked, LetGo& let_go);
};

void ReadAhead::Pool::read_ahead() {
    LetGo let_go;
    std::unique_lock locked(lock);
    try {
        for (;;) {
            SlotPtr slot;
            BatchPtr batch;
            SlotPtr check;
            while (!stop.load() && !(check = check_to_make()) && !(batch = batch_to_help()) &&
                   !(slot = next_to_fetch())) {
                if (!let_go.empty()) {
                    locked.unlock();
                    let_go.reset();
                    locked.lock();
                    continue;
                }
                ++idle;
                work.wait(locked);
                --idle;
            }
            if (stop.load()) return;
            if (check) {
                make_check(check, locked);
                continue;
            }
            if (batch) {
                locked.unlock();
                let_go.reset();
                const auto started = std::chrono::steady_clock::now();
                const std::size_t examined = help_with(*batch, stop);
                const auto elapsed = std::chrono::steady_clock::now() - started;
                batch.reset();
                locked.lock();
                if (examined > 0) measure(elapsed, examined);
                continue;
            }
            // Siblings planned together are fetched together, not one after the other by
            // the reader that came first.
            if (settled + 1 < plan.size()) wake_one();
            fetch(slot, locked, let_go);
        }
    } catch (const std::bad_alloc&) {
        // Out of memory while planning: this reader ends, and the walk reads what is left.
    }
}

// Reads the directory of `slot`, with `locked` held on entry and on return but not while
// reading; what it lets go of goes to `let_go`, which it finds emptied. Out of memory, it
// leaves the directory to the walk.
void ReadAhead::Pool::fetch(const SlotPtr& slot, std::unique_lock<PoolLock>& locked,
                            LetGo& let_go) {
    const Listing parent = slot->parent;

    // The parent's directory: held, or opened from the nearest ancestor that is held, or
    // from the directory the walk started in, which stays open while its readings live.
    std::vector<const DirectoryListing*> below;
    const DirectoryListing* at = parent.get();
    int base_fd = at->parent ? held.find(at->identity) : at->top->fd.get();
    while (base_fd < 0) {
        below.push_back(at);
        at = at->parent.get();
        base_fd = at->parent ? held.find(at->identity) : at->top->fd.get();
    }
    const DirectoryIdentity base = at->identity;
    held.use(base, +1);
    slot->state = State::reading;
    ++ahead_readings;

    locked.unlock();
    let_go.reset();
    const auto started = std::chrono::steady_clock::now();
    examined_by_others = 0;
    UniqueFd opened;
    std::shared_ptr<DirectoryListing> reading;
    UniqueFd kept;
    UniqueFd for_below;
    std::size_t counted = 0;  // entries of this reading counted against the bound so far
    try {
        for (auto it = below.rbegin(); it != below.rend() && base_fd >= 0; ++it) {
            opened = open_same_directory(base_fd, std::string((*it)->own_name()).c_str(),
                                         (*it)->identity);
            base_fd = opened ? opened.get() : -1;
        }
        if (base_fd >= 0) {
            std::size_t uncounted = 0;
            const std::function<bool()> go_on = [&] {
                if (stop.load(std::memory_order_relaxed)) return false;
                if (++uncounted == kEntriesCountedAtOnce) {
                    ahead_entries += uncounted;
                    counted += uncounted;
                    uncounted = 0;
                }
                return ahead_entries.load(std::memory_order_relaxed) < bounds.entries;
            };
            const ShareExamination shared = [this](std::size_t count, const auto& examine) {
                return share(count, examine);
            };
            reading = read_subdirectory_ahead(parent, slot->index, base_fd, go_on, shared, kept);
            // One to check the reading by, one to read its subdirectories in.
            if (reading && reading->walkable_below)
                for_below = UniqueFd(::fcntl(kept.get(), F_DUPFD_CLOEXEC, 0));
        }
    } catch (const std::bad_alloc&) {
        reading.reset();
        kept.reset();
    }
    const auto elapsed = std::chrono::steady_clock::now() - started;
    locked.lock();

    // Its opens, the examination of it and of each entry, and at least one listing; those
    // that other readers examined are theirs.
    if (reading) {
        const std::size_t requests = below.size() + 3 + reading->entries.size();
        measure(elapsed, requests > examined_by_others ? requests - examined_by_others : 1);
    }
    held.use(base, -1);
    // What the holder lets go is closed below, outside the lock.
    if (opened) opened = held.hold(parent->identity, parent->parent->identity, std::move(opened));
    --ahead_readings;
    slot->state = State::failed;
    if (!slot->dropped && reading) {
        slot->state = State::ready;
        ++ahead_readings;
        ahead_entries += reading->entries.size() - counted;
        if (readings_kept_open < kReadingsKeptOpen) {
            slot->fd = std::move(kept);
            ++readings_kept_open;
        }
        if (for_below)
            for_below = held.hold(reading->identity, parent->identity, std::move(for_below));
        if (reading->walkable_below) {
            // No reader is woken for it: this one goes on with it at once, and wakes another
            // when it takes it up and more waits behind it.
            try {
                // Right after it; or first, when the walk has taken it and waits for it.
                const auto after = static_cast<std::size_t>(position(slot) + 1);
                settled = std::min(settled, after);
                plan.insert(plan.begin() + static_cast<std::ptrdiff_t>(after),
                            marker(reading, 0, slot->depth + 1, false));
            } catch (const std::bad_alloc&) {
                // Unplanned: the walk finds the plan behind it and starts it again.
            }
        }
        slot->reading = std::move(reading);
    } else {
        // Dropped while it was read, or not read: what it counted is given back.
        ahead_entries -= counted;
        release_bounds();
    }
    if (walk_waits == slot.get()) ready.notify_one();
    let_go.reading = std::move(reading);
    let_go.add(std::move(kept));
    let_go.add(std::move(for_below));
    let_go.add(std::move(opened));
}

namespace {

// The readers a walk starts with, how many it may have for its CPUs, and how many on a slow
// disk.
struct ReaderCount {
    int first = 0;
    int for_cpus = 0;
    int most = 0;
};

ReaderCount readers_for_this_walk() {
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) != 0) return {};
    if (files.rlim_cur < kFewestDescriptors) return {};
    const rlim_t room =
        kMostReaders + (files.rlim_cur - kFewestDescriptors) / kDescriptorsPerExtraReader;
    const int bound = static_cast<int>(std::min<rlim_t>(room, kMostReadersOnASlowDisk));
    if (const char* set = std::getenv("FERRULE_READERS"); set && *set) {
        char* end = nullptr;
        const long n = std::strtol(set, &end, 10);
        if (*end == '\0' && n >= 0) {
            const int fixed = static_cast<int>(std::min<long>(n, bound));
            return {fixed, fixed, fixed};
        }
    }
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    if (::sched_getaffinity(0, sizeof cpus, &cpus) != 0) return {};
    const int usable = CPU_COUNT(&cpus);
    if (usable <= 1) return {};
    const int for_cpus = std::min(usable, kMostReaders);
    return {std::min(for_cpus, kFirstReaders), for_cpus, bound};
}

}  // namespace

int reader_count() {
    return readers_for_this_walk().first;
}

ReadAhead::ReadAhead() {
    const ReaderCount count = readers_for_this_walk();
    if (count.first == 0) return;
    pool_ = std::make_unique<Pool>();
    pool_->most_readers = count.most;
    pool_->readers_for_cpus = count.for_cpus;
    {
        // The first readers may start more as soon as they run. With fewer, or none, the
        // walk reads what they do not.
        const std::lock_guard locked(pool_->lock);
        for (int i = 0; i < count.first && pool_->start_reader(); ++i) {
        }
    }
    if (pool_->readers.empty()) {
        pool_.reset();
        return;
    }
    read_ahead_with(this);
}

ReadAhead::~ReadAhead() {
    if (!pool_) return;
    read_ahead_with(nullptr);
    {
        const std::lock_guard locked(pool_->lock);
        pool_->stop = true;
    }
    pool_->work.notify_all();
    for (std::thread& reader : pool_->readers) reader.join();
    pool_->drop_all();
    pool_->held.clear();
}

std::shared_ptr<DirectoryListing> ReadAhead::take(const Listing& parent, std::size_t index) {
    Pool* const pool = pool_.get();
    std::shared_ptr<DirectoryListing> reading;
    UniqueFd fd;
    bool checked = false;  // by a reader, just now
    const Clock::time_point now = Clock::now();
    auto& ahead = pool->taken_ahead;
    if (!ahead.empty() && ahead.front()->parent == parent && ahead.front()->index == index &&
        now - pool->last_take < kPause) {
        // Taken ahead, with no pause since. What a reader did to it, before the walk took it
        // off the plan under the lock, nobody changes any more.
        const SlotPtr slot = std::move(ahead.front());
        ahead.pop_front();
        pool->note_take(parent, index, slot->depth, now);
        slot->dropped = true;
        reading = std::move(slot->reading);
        fd = std::move(slot->fd);
        checked = pool->checked_for_walk(*slot, now);
        ++pool->taken_unlocked.readings;
        pool->taken_unlocked.entries += reading->entries.size();
        if (fd) ++pool->taken_unlocked.kept_open;
    } else {
        std::unique_lock locked(pool->lock);
        auto& plan = pool->plan;
        pool->count_taken_unlocked();
        pool->give_back_taken_ahead();
        while (!plan.empty() && plan.front()->marker) pool->expand(0);
        if (plan.empty() || plan.front()->parent != parent || plan.front()->index != index) {
            // Not where the plan expected the walk: it starts again from what the walk reads,
            // when the walk follows it.
            pool->drop_all();
            return nullptr;
        }
        const SlotPtr slot = plan.front();
        plan.pop_front();
        if (pool->settled > 0) --pool->settled;
        const bool paused = now - pool->last_take >= kPause;
        pool->note_take(parent, index, slot->depth, now);
        if (paused) {
            pool->resumed = now;
            pool->ask_checks();
        }
        if (++pool->takes_counted >= kTakesCountedForWaits)
            pool->takes_counted = pool->walk_waited = 0;
        if (slot->state == State::reading && pool->idle == 0 &&
            ++pool->walk_waited == kWaitsForAnotherReader)
            pool->another_reader_for_the_cpus();
        pool->walk_waits = slot.get();
        pool->ready.wait(locked, [&] { return slot->state != State::reading && !slot->checking; });
        pool->walk_waits = nullptr;
        if (slot->state == State::ready) {
            reading = slot->reading;
            if (slot->fd) --pool->readings_kept_open;
            fd = std::move(slot->fd);
            checked = !paused && pool->checked_for_walk(*slot, now);
        }
        pool->drop(slot);
        pool->take_ahead();
    }
    // As the walk would read it now: it may have changed since a reader did. The directory
    // the reader kept open is asked (or was, by a reader, since the walk came back from a
    // pause); only without it, its name.
    if (!reading || !(checked || (fd ? unchanged_since_read(*reading, fd.get())
                                     : still_current(*reading, true))))
        return nullptr;
    if (fd && reading->walkable_below) hold_directory(*reading, std::move(fd));
    pool->handed = reading.get();
    return reading;
}

void ReadAhead::follow(const Listing& listing) {
    Pool* const pool = pool_.get();
    if (listing.get() == pool->handed) {
        pool->handed = nullptr;  // what follows it is planned already
        return;
    }
    pool->handed = nullptr;
    {
        const std::lock_guard locked(pool->lock);
        auto& plan = pool->plan;
        pool->count_taken_unlocked();
        pool->give_back_taken_ahead();
        if (pool->taken_parent && listing->parent.get() == pool->taken_parent &&
            listing->index_in_parent == pool->taken_index) {
            // The walk read the directory itself: what was fetched below it is of no use.
            while (!plan.empty() && plan.front()->depth > pool->taken_depth) {
                pool->drop(plan.front());
                plan.pop_front();
            }
            plan.push_front(marker(listing, 0, pool->taken_depth + 1, false));
            pool->settled = 0;
        } else {
            pool->drop_all();
            plan.push_back(marker(listing, 0, 1, true));
        }
        pool->taken_parent = nullptr;
        // One reader: it wakes the next as it takes work up and more is there, so a chain
        // of single directories does not wake them all at every level.
        pool->wake_one();
    }
}

}  // namespace ferrule::dos
