#pragma once
// A thread for work beside the program's main thread, such as a reader ahead of the walk: on
// a small stack of its own, whatever the stack limit says (each thread would otherwise reserve
// that much address space, and a tight `ulimit -v` would be spent on stacks), with every
// signal blocked, so that signals go to the main thread, which handles them; a fault stays
// with the thread that caused it.

#include <pthread.h>

#include <functional>

namespace ferrule::dos {

class WorkerThread {
  public:
    WorkerThread() = default;
    ~WorkerThread() { join(); }
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;
    WorkerThread(WorkerThread&& other) noexcept;
    WorkerThread& operator=(WorkerThread&&) = delete;

    // Runs `body` on a new thread; false when none could be had. `body` must not throw.
    bool start(std::function<void()> body, const char* name);
    // Waits for the thread to end, if one runs.
    void join();

  private:
    struct Start {
        std::function<void()> body;
    };
    static void* run(void* start);

    pthread_t thread_{};
    bool running_ = false;
};

}  // namespace ferrule::dos
