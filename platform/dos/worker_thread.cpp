#include "platform/dos/worker_thread.h"

#include <signal.h>

#include <cstddef>
#include <memory>
#include <utility>

namespace ferrule::dos {

namespace {

// Enough for what a worker calls (a listing, a file system request, the allocator), with room
// for the sanitizers' frames.
constexpr std::size_t kWorkerStack = std::size_t{512} << 10;

sigset_t signals_for_workers() {
    sigset_t set;
    ::sigfillset(&set);
    for (const int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT})
        ::sigdelset(&set, fault);
    return set;
}

}  // namespace

WorkerThread::WorkerThread(WorkerThread&& other) noexcept
    : thread_(other.thread_), running_(std::exchange(other.running_, false)) {}

void* WorkerThread::run(void* start) {
    const std::unique_ptr<Start> owned(static_cast<Start*>(start));
    owned->body();
    return nullptr;
}

bool WorkerThread::start(std::function<void()> body, const char* name) {
    join();
    auto start = std::make_unique<Start>(Start{std::move(body)});
    pthread_attr_t attributes;
    if (::pthread_attr_init(&attributes) != 0) return false;
    ::pthread_attr_setstacksize(&attributes, kWorkerStack);
    // The thread starts with the mask of the one that starts it: blocked for the moment.
    const sigset_t blocked = signals_for_workers();
    sigset_t previous;
    ::pthread_sigmask(SIG_BLOCK, &blocked, &previous);
    running_ = ::pthread_create(&thread_, &attributes, run, start.get()) == 0;
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    ::pthread_attr_destroy(&attributes);
    if (!running_) return false;
    // Named here, not by the thread once it runs: a user (and a test) can tell the workers
    // from the walk as soon as they are there, on a loaded machine too.
    ::pthread_setname_np(thread_, name);
    static_cast<void>(start.release());  // the thread owns it now
    return running_;
}

void WorkerThread::join() {
    if (!running_) return;
    ::pthread_join(thread_, nullptr);
    running_ = false;
}

}  // namespace ferrule::dos
