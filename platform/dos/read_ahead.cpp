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
#include <vector>

#include "platform/dos/dir_search.h"
#include "platform/dos/mount_watch.h"
#include "platform/dos/open_directories.h"
#include "platform/dos/read_ahead_bounds.h"
#include "platform/dos/reader_count.h"
#include "platform/dos/worker_thread.h"

namespace ferrule::dos {

namespace {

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
    return entry.attribute == kDirectory && !entry.excluded;
}

// A batch of entries that one reader has listed and idle readers help it examine, a chunk
// at a time, so that a big directory has many requests in flight on a slow disk.
struct SharedBatch {
    std::size_t count = 0;
    std::size_t chunk = 0;  // entries taken up at a time
    const std::function<void(std::size_t)>* examine = nullptr;
    std::atomic<std::size_t> next{0};  // the first entry not taken up
    std::atomic<std::size_t> done{0};  // entries examined, or given up when stopped
    bool shared = false;               // offered to the other readers
};
using BatchPtr = std::shared_ptr<SharedBatch>;

constexpr std::size_t kSharedChunk = 16;
// A smaller batch is examined by the reader that listed it alone.
constexpr std::size_t kSharedFrom = 2 * kSharedChunk;
// Across a network, where every request waits for the other end, each entry is taken up on
// its own, so that even a directory of a few entries has them all asked at once.
constexpr std::size_t kSharedChunkAcrossANetwork = 1;
constexpr std::size_t kSharedFromAcrossANetwork = 2;

// Examines chunks of `batch` until none is left, or gives them up once `stop` is set; how
// many it examined.
std::size_t help_with(SharedBatch& batch, const std::atomic<bool>& stop) {
    std::size_t examined = 0;
    for (;;) {
        const std::size_t from = batch.next.fetch_add(batch.chunk);
        if (from >= batch.count) return examined;
        const std::size_t to = std::min(from + batch.chunk, batch.count);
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
    std::vector<UniqueFd> more;  // all the readers held, given up for the walk's sake

    bool empty() const {
        return !reading && more.empty() &&
               std::none_of(std::begin(fds), std::end(fds),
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
        more.clear();
    }
};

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
    explicit Pool(const ReaderShare& readers_share)
        : bounds(bounds_for(readers_share)), descriptors(readers_share) {}
    static ReadAheadBounds bounds_for(const ReaderShare& readers_share) {
        ReadAheadBounds bounds = read_ahead_bounds();
        bounds.directories = std::min(bounds.directories, readers_share.held_directories);
        if (readers_share.readings_ready > 0)
            bounds.readings = std::min(bounds.readings, readers_share.readings_ready);
        return bounds;
    }

    const ReadAheadBounds bounds;
    const ReaderShare descriptors;  // what the readers may keep open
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

    MountWatch mounts;  // the walk's own
    // Set by the walk when it waited (for a key), so that its next take counts as after a
    // pause however short the wait was.
    bool waited = false;
    // Set when the wait was a pause (a person reading the page): the readers were asked at
    // the key to check what the walk comes to next, and the walk waits for their checks.
    bool checks_awaited = false;

    std::vector<BatchPtr> batches;  // being examined, idle readers welcome
    std::vector<WorkerThread> readers;
    int idle = 0;                      // readers waiting for work
    std::size_t reading_now = 0;       // readers reading a directory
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
        // Across a network a reading takes many requests one after the other, and a reader
        // busy with one comes to a check the walk waits for only when it is done: an eighth
        // of the readers is kept for the checks and the shared batches, so that a page's
        // checks after a pause are all asked at once.
        const auto count = static_cast<std::size_t>(descriptors.readers);
        const std::size_t kept_back = descriptors.network ? count / 8 : 0;
        if (reading_now + kept_back >= count) return nullptr;
        for (; settled < plan.size(); ++settled) {
            while (settled < plan.size() && plan[settled]->marker) expand(settled);
            if (settled < plan.size() && plan[settled]->state == State::waiting)
                return plan[settled];
        }
        return nullptr;
    }

    // One more reader, before any reader runs; false when no thread could be had.
    bool start_reader() {
        readers.emplace_back();
        if (readers.back().start([this] { read_ahead(); }, "read-ahead")) return true;
        readers.pop_back();
        return false;
    }

    // For a reader that met the limit on descriptors: what the readers hold open for
    // themselves (directories to read below, and ready readings' own) is let go into
    // `let_go`, to be closed outside the lock; the walk's are never theirs to close.
    void give_up_descriptors(std::vector<UniqueFd>& let_go) {
        for (UniqueFd fd; (fd = held.let_go_oldest());) let_go.push_back(std::move(fd));
        for (const SlotPtr& slot : plan)
            if (slot->fd && !slot->checking) {
                let_go.push_back(std::move(slot->fd));
                --readings_kept_open;
            }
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
        // What was asked before and not taken up yet is asked no more: a reading is marked as
        // wanted only while it waits in `checks`, so that the walk never waits for a check
        // that no reader will make.
        for (const SlotPtr& slot : checks) slot->check_wanted = false;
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

    // For a reader: begins examining a batch it has listed with the readers that are idle,
    // and ends it, helping, once it has listed the next. The walk's are offered to every
    // reader, to take up as soon as it is done with what it has in hand.
    BatchPtr begin_share(std::size_t count, const std::function<void(std::size_t)>& examine,
                         bool for_walk) {
        const auto batch = std::make_shared<SharedBatch>();
        batch->count = count;
        batch->chunk = descriptors.network ? kSharedChunkAcrossANetwork : kSharedChunk;
        batch->examine = &examine;
        if (count >= (descriptors.network ? kSharedFromAcrossANetwork : kSharedFrom)) {
            const std::lock_guard locked(lock);
            if ((idle > 0 || for_walk) && !stop.load()) {
                batches.push_back(batch);
                batch->shared = true;
                work.notify_all();
            }
        }
        return batch;
    }
    // False when stopped before all were examined.
    bool end_share(const BatchPtr& batch) {
        help_with(*batch, stop);
        for (std::size_t done; (done = batch->done.load()) != batch->count;) batch->done.wait(done);
        if (batch->shared) {
            const std::lock_guard locked(lock);
            std::erase(batches, batch);
        }
        return !stop.load();
    }
    bool share(std::size_t count, const std::function<void(std::size_t)>& examine,
               bool for_walk = false) {
        return end_share(begin_share(count, examine, for_walk));
    }

    // What a reader got of a directory outside the lock.
    struct Fetched {
        std::shared_ptr<DirectoryListing> reading;
        UniqueFd opened;     // the parent's directory, opened on the way down to it
        UniqueFd kept;       // the reading's, to check it by
        UniqueFd for_below;  // the reading's again, to read its subdirectories in
        bool out_of_descriptors = false;
    };

    void read_ahead();
    int parent_fd(const DirectoryListing& parent, std::vector<const DirectoryListing*>& below);
    void read_outside_lock(const Slot& slot, int base_fd,
                           const std::vector<const DirectoryListing*>& below,
                           ReadingContext& context, Fetched& fetched);
    void settle(const SlotPtr& slot, Fetched& fetched, LetGo& let_go);
    void fetch(const SlotPtr& slot, std::unique_lock<PoolLock>& locked, LetGo& let_go,
               ReadingContext& context);

    // What the walk takes: a reading, the descriptor a reader kept of it, and whether a
    // reader checked it for the walk just now.
    struct Taken {
        std::shared_ptr<DirectoryListing> reading;
        UniqueFd fd;
        bool checked = false;
    };
    bool taken_ahead_next(const Listing& parent, std::size_t index, Clock::time_point now) const;
    Taken take_without_lock(const Listing& parent, std::size_t index, Clock::time_point now);
    Taken take_under_lock(const Listing& parent, std::size_t index, Clock::time_point now);

    // The rules of the walk's readings, which the readers' follow too.
    bool keep_stats = false;
    LiveReadings* live = nullptr;
    const std::vector<std::string>* excluded = nullptr;
};

void ReadAhead::Pool::read_ahead() {
    LetGo let_go;
    ReadingContext context;
    context.keep_stats = keep_stats;
    context.live = live;
    context.excluded = excluded;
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
                help_with(*batch, stop);
                batch.reset();
                locked.lock();
                continue;
            }
            // Siblings planned together are fetched together, not one after the other by
            // the reader that came first.
            if (settled + 1 < plan.size()) wake_one();
            fetch(slot, locked, let_go, context);
        }
    } catch (const std::bad_alloc&) {
        // Out of memory while planning: this reader ends, and the walk reads what is left.
    }
}

// Under the lock: the descriptor of `parent`'s directory held by the readers, or of the
// nearest ancestor held (or the directory the walk started in, which stays open while its
// readings live), with in `below` the levels from there down to `parent`, deepest first.
int ReadAhead::Pool::parent_fd(const DirectoryListing& parent,
                               std::vector<const DirectoryListing*>& below) {
    const DirectoryListing* at = &parent;
    int base_fd = at->parent ? held.find(at->identity) : at->top->fd.get();
    while (base_fd < 0) {
        below.push_back(at);
        at = at->parent.get();
        base_fd = at->parent ? held.find(at->identity) : at->top->fd.get();
    }
    return base_fd;
}

// Outside the lock: opens the way down from `base_fd` through `below` and reads the slot's
// directory there.
void ReadAhead::Pool::read_outside_lock(const Slot& slot, int base_fd,
                                        const std::vector<const DirectoryListing*>& below,
                                        ReadingContext& context, Fetched& fetched) {
    errno = 0;
    try {
        for (auto it = below.rbegin(); it != below.rend() && base_fd >= 0; ++it) {
            fetched.opened = open_same_directory(base_fd, std::string((*it)->own_name()).c_str(),
                                                 (*it)->identity);
            base_fd = fetched.opened ? fetched.opened.get() : -1;
        }
        if (base_fd >= 0) {
            // The bound is on what waits for the walk: a directory is given up only when it
            // alone is bigger, whatever the readers hold already, since the walk would
            // otherwise list it by itself when it comes to it.
            std::size_t listed = 0;
            const std::function<bool()> go_on = [&] {
                return !stop.load(std::memory_order_relaxed) && ++listed <= bounds.entries;
            };
            const PipelinedExamination shared{
                [this](std::size_t count, const std::function<void(std::size_t)>& examine) {
                    return std::static_pointer_cast<void>(begin_share(count, examine, false));
                },
                [this](const std::shared_ptr<void>& begun) {
                    return end_share(std::static_pointer_cast<SharedBatch>(begun));
                }};
            fetched.reading = read_subdirectory_ahead(slot.parent, slot.index, base_fd, go_on,
                                                      shared, context, fetched.kept);
            // One to check the reading by, one to read its subdirectories in.
            if (fetched.reading && fetched.reading->walkable_below)
                fetched.for_below = UniqueFd(::fcntl(fetched.kept.get(), F_DUPFD_CLOEXEC, 0));
        }
    } catch (const std::bad_alloc&) {
        fetched.reading.reset();
        fetched.kept.reset();
    }
    fetched.out_of_descriptors =
        (!fetched.reading || (fetched.reading->walkable_below && !fetched.for_below)) &&
        (errno == EMFILE || errno == ENFILE);
}

// Under the lock: what was fetched for `slot` becomes its reading, ready for the walk, with
// its subdirectories planned after it; what nobody keeps goes to `let_go`.
void ReadAhead::Pool::settle(const SlotPtr& slot, Fetched& fetched, LetGo& let_go) {
    const Listing& parent = slot->parent;
    if (fetched.out_of_descriptors) give_up_descriptors(let_go.more);
    // What the holder lets go is closed outside the lock.
    if (fetched.opened)
        fetched.opened =
            held.hold(parent->identity, parent->parent->identity, std::move(fetched.opened));
    --ahead_readings;
    slot->state = State::failed;
    std::shared_ptr<DirectoryListing>& reading = fetched.reading;
    if (!slot->dropped && reading) {
        slot->state = State::ready;
        ++ahead_readings;
        ahead_entries += reading->entries.size();
        if (readings_kept_open < descriptors.readings_kept_open) {
            slot->fd = std::move(fetched.kept);
            ++readings_kept_open;
        }
        if (fetched.for_below)
            fetched.for_below =
                held.hold(reading->identity, parent->identity, std::move(fetched.for_below));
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
        release_bounds();
    }
    if (walk_waits == slot.get()) ready.notify_one();
    let_go.reading = std::move(reading);
    let_go.add(std::move(fetched.kept));
    let_go.add(std::move(fetched.for_below));
    let_go.add(std::move(fetched.opened));
}

// Reads the directory of `slot`, with `locked` held on entry and on return but not while
// reading; what it lets go of goes to `let_go`, which it finds emptied. Out of memory, it
// leaves the directory to the walk.
void ReadAhead::Pool::fetch(const SlotPtr& slot, std::unique_lock<PoolLock>& locked, LetGo& let_go,
                            ReadingContext& context) {
    std::vector<const DirectoryListing*> below;
    const int base_fd = parent_fd(*slot->parent, below);
    const DirectoryIdentity base =
        below.empty() ? slot->parent->identity : below.back()->parent->identity;
    held.use(base, +1);
    slot->state = State::reading;
    ++ahead_readings;
    ++reading_now;
    locked.unlock();
    let_go.reset();
    Fetched fetched;
    read_outside_lock(*slot, base_fd, below, context, fetched);
    locked.lock();
    --reading_now;
    held.use(base, -1);
    settle(slot, fetched, let_go);
}

ReadAhead::ReadAhead(const std::string& host_root) {
    const DescriptorBudget budget = measure_descriptors();
    const ReaderShare share = share_readers(requested_readers(), usable_cpus(),
                                            crosses_a_network(host_root), budget.for_readers());
    if (share.readers == 0) return;
    // The table holds what the readers and the walk may open, before any thread shares it.
    grow_descriptor_table(budget.highest + kWalkDescriptors + share.descriptors());
    pool_ = std::make_unique<Pool>(share);
    const ReadingContext& walk = read_ahead_with(this);
    pool_->keep_stats = walk.keep_stats;
    pool_->live = walk.live;
    pool_->excluded = walk.excluded;
    for (int i = 0; i < share.readers && pool_->start_reader(); ++i) {
    }
    if (pool_->readers.empty()) {
        read_ahead_with(nullptr);
        pool_.reset();
    }
}

void ReadAhead::walk_waited() {
    Pool& pool = *pool_;
    const std::lock_guard locked(pool.lock);
    pool.waited = true;
    const Clock::time_point now = Clock::now();
    // After a pause, what the walk comes to next is checked again by the readers at once, all
    // together, from the key on: the walk then takes a page of readings for about one
    // request's time, not one request after another. A key answered at once leaves the walk
    // to check its own, as it goes.
    pool.checks_awaited = now - pool.last_take >= kPause;
    if (!pool.checks_awaited) return;
    pool.resumed = now;
    pool.count_taken_unlocked();
    pool.give_back_taken_ahead();
    pool.ask_checks();
}

bool ReadAhead::give_up_descriptors() {
    std::vector<UniqueFd> let_go;
    {
        const std::lock_guard locked(pool_->lock);
        pool_->give_up_descriptors(let_go);
    }
    return !let_go.empty();
}

void ReadAhead::examine_shared(std::size_t count, const std::function<void(std::size_t)>& examine) {
    if (pool_ && pool_->share(count, examine, true)) return;
    for (std::size_t i = 0; i < count; ++i) examine(i);
}

bool ReadAhead::across_a_network() const {
    return pool_ && pool_->descriptors.network;
}

int ReadAhead::readers() const {
    return pool_ ? static_cast<int>(pool_->readers.size()) : 0;
}

ReadAhead::~ReadAhead() {
    if (!pool_) return;
    read_ahead_with(nullptr);
    {
        const std::lock_guard locked(pool_->lock);
        pool_->stop = true;
    }
    pool_->work.notify_all();
    for (WorkerThread& reader : pool_->readers) reader.join();
    pool_->drop_all();
    pool_->held.clear();
}

// Whether the walk's next take is the first of what it took ahead off the plan, with no pause
// since.
bool ReadAhead::Pool::taken_ahead_next(const Listing& parent, std::size_t index,
                                       Clock::time_point now) const {
    return !taken_ahead.empty() && taken_ahead.front()->parent == parent &&
           taken_ahead.front()->index == index && !waited && now - last_take < kPause;
}

// What a reader did to a reading taken ahead, before the walk took it off the plan under the
// lock, nobody changes any more: it is taken without the lock, and counted against the
// bounds until the walk next takes the lock.
ReadAhead::Pool::Taken ReadAhead::Pool::take_without_lock(const Listing& parent, std::size_t index,
                                                          Clock::time_point now) {
    const SlotPtr slot = std::move(taken_ahead.front());
    taken_ahead.pop_front();
    note_take(parent, index, slot->depth, now);
    slot->dropped = true;
    Taken taken{std::move(slot->reading), std::move(slot->fd), checked_for_walk(*slot, now)};
    ++taken_unlocked.readings;
    taken_unlocked.entries += taken.reading->entries.size();
    if (taken.fd) ++taken_unlocked.kept_open;
    return taken;
}

// The front of the plan, when it is the entry `index` of `parent`, waited for while a reader
// reads it; nothing when the plan is elsewhere, or a mount appeared or went while the walk
// waited, which changed no directory's times: the plan is then dropped, and what was read
// is read again.
ReadAhead::Pool::Taken ReadAhead::Pool::take_under_lock(const Listing& parent, std::size_t index,
                                                        Clock::time_point now) {
    std::unique_lock locked(lock);
    count_taken_unlocked();
    give_back_taken_ahead();
    // Back from a pause at a prompt, the readers were asked at the key to check the
    // readings again; back from any other wait, they are asked now.
    const bool asked = waited && checks_awaited;
    const bool paused = waited || now - last_take >= kPause;
    waited = false;
    while (!plan.empty() && plan.front()->marker) expand(0);
    if ((paused && mounts.changed()) || plan.empty() || plan.front()->parent != parent ||
        plan.front()->index != index) {
        drop_all();
        return {};
    }
    const SlotPtr slot = plan.front();
    plan.pop_front();
    if (settled > 0) --settled;
    note_take(parent, index, slot->depth, now);
    if (paused && !asked) {
        resumed = now;
        ask_checks();
    }
    // A check asked of the readers is waited for: they make a page of them at once, where
    // the walk would make them one after the other.
    walk_waits = slot.get();
    const bool checks_made = checks_awaited && !readers.empty();
    ready.wait(locked, [&] {
        return slot->state != State::reading && !slot->checking &&
               !(checks_made && slot->check_wanted && slot->fd);
    });
    walk_waits = nullptr;
    Taken taken;
    if (slot->state == State::ready) {
        taken.reading = slot->reading;
        if (slot->fd) --readings_kept_open;
        taken.fd = std::move(slot->fd);
        taken.checked = checked_for_walk(*slot, Clock::now());
    }
    drop(slot);
    take_ahead();
    return taken;
}

std::shared_ptr<DirectoryListing> ReadAhead::take(const Listing& parent, std::size_t index,
                                                  HeldDirectories& walk_held) {
    Pool& pool = *pool_;
    const Clock::time_point now = Clock::now();
    Pool::Taken taken = pool.taken_ahead_next(parent, index, now)
                            ? pool.take_without_lock(parent, index, now)
                            : pool.take_under_lock(parent, index, now);
    // As the walk would read it now: it may have changed since a reader did. The directory
    // the reader kept open is asked (or was, by a reader, since the walk came back from a
    // pause); only without it, its name.
    const std::shared_ptr<DirectoryListing>& reading = taken.reading;
    if (!reading || !(taken.checked || (taken.fd ? unchanged_since_read(*reading, taken.fd.get())
                                                 : still_current(*reading, true, walk_held))))
        return nullptr;
    if (taken.fd && reading->walkable_below)
        hold_directory(walk_held, *reading, std::move(taken.fd));
    pool.handed = reading.get();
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
