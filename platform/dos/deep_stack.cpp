#include "platform/dos/deep_stack.h"

#include <pthread.h>
#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <exception>

#include "platform/dos/worker_signals.h"
#include "platform/runtime_error.h"

namespace ferrule::dos {

namespace {

// Reserved, not committed: only the pages the walk reaches become memory. Halved until the
// host grants it (an address space limit, strict overcommit).
constexpr std::size_t kLargestStack = std::size_t{1} << 30;
constexpr std::size_t kSmallestStack = std::size_t{8} << 20;
// Room kept for what one level calls below it (the search, the screen, a run-time error).
constexpr std::size_t kRoomForALevel = std::size_t{256} << 10;

class StackMapping {
  public:
    StackMapping() {
        for (std::size_t size = kLargestStack; size >= kSmallestStack; size /= 2) {
            void* at = ::mmap(nullptr, size, PROT_READ | PROT_WRITE,
                              MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
            if (at == MAP_FAILED) continue;
            base_ = at;
            size_ = size;
            return;
        }
    }
    ~StackMapping() {
        if (base_) ::munmap(base_, size_);
    }
    StackMapping(const StackMapping&) = delete;
    StackMapping& operator=(const StackMapping&) = delete;

    void* base() const { return base_; }
    std::size_t size() const { return size_; }

  private:
    void* base_ = nullptr;
    std::size_t size_ = 0;
};

thread_local const char* t_lowest_use = nullptr;  // set on the deep stack's thread only

struct Run {
    const std::function<void()>* body;
    const char* lowest_use;
    std::exception_ptr thrown;
};

void* run(void* argument) {
    Run& r = *static_cast<Run*>(argument);
    t_lowest_use = r.lowest_use;
    // Named, so that a user (and the benchmark) can tell the walk from its readers.
    ::pthread_setname_np(::pthread_self(), "walk");
    try {
        (*r.body)();
    } catch (...) {
        r.thrown = std::current_exception();
    }
    return nullptr;
}

}  // namespace

void run_on_deep_stack(const std::function<void()>& body) {
    const StackMapping stack;
    if (!stack.base()) runtime_error(kOutOfStringSpace);
    Run r{&body, static_cast<const char*>(stack.base()) + kRoomForALevel, nullptr};
    pthread_attr_t attributes;
    ::pthread_attr_init(&attributes);
    ::pthread_attr_setstack(&attributes, stack.base(), stack.size());
    // Signals stay with the calling thread, which waits here.
    const sigset_t blocked = signals_for_workers();
    sigset_t previous;
    ::pthread_sigmask(SIG_BLOCK, &blocked, &previous);
    pthread_t thread;
    const int started = ::pthread_create(&thread, &attributes, run, &r);
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    ::pthread_attr_destroy(&attributes);
    if (started != 0) runtime_error(kOutOfStringSpace);
    ::pthread_join(thread, nullptr);
    if (r.thrown) std::rethrow_exception(r.thrown);
}

bool deep_stack_nearly_full() {
    const auto* here = static_cast<const char*>(__builtin_frame_address(0));
    return t_lowest_use && here < t_lowest_use;
}

}  // namespace ferrule::dos
