// Threads kept for a whole command, for -j: a round hands out its shares,
// each thread taking the next one left until none is, and the caller may
// prepare or print another round before it waits for this one. Each thread
// has an index of its own, so that a task can give it state of its own (a
// checker a thread).
#ifndef PICMASK_TOOLS_WORKER_POOL_H
#define PICMASK_TOOLS_WORKER_POOL_H

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

namespace picmask_command {

// The work of a round. RunShare must not throw: a task that runs out of
// memory says so in its share's result.
class ShareTask {
public:
    virtual void RunShare(std::size_t Share, std::size_t Worker) noexcept = 0;

protected:
    ~ShareTask() = default;
};

class WorkerPool {
public:
    explicit WorkerPool(std::size_t Workers) : dWorkers(Workers) {}
    // Lets a round that runs finish, then ends every thread: declare a pool
    // after what its rounds read and write, so that it goes first.
    ~WorkerPool() { Stop(); }

    std::size_t Workers() const { return dWorkers; }

    // Hands out the Shares shares of Task and returns; they run until Wait.
    // The threads are started at the first round of more than one share;
    // a round of one share, or any round when no thread can be had, runs
    // here, on worker 0, before Run returns.
    void Run(ShareTask& Task, std::size_t Shares);
    void Wait();

    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

private:
    bool Start();
    void Serve(std::size_t Worker);
    void Stop();

    const std::size_t dWorkers;
    std::vector<std::thread> dThreads;
    bool dStarted = false;
    std::mutex dMutex;
    std::condition_variable dWork;
    std::condition_variable dDone;
    ShareTask* dTaskP = nullptr;
    std::size_t dShares = 0;
    std::atomic<std::size_t> dNextShare{0};
    std::size_t dPending = 0;  // threads still at the round
    unsigned long long dRound = 0;
    bool dStopping = false;
};

// Waits for the pool's round when it goes out of scope, however it is left:
// declared after what the round reads and writes, it keeps them until the
// round ends.
class RoundGuard {
public:
    explicit RoundGuard(WorkerPool& Pool) : dPool(Pool) {}
    ~RoundGuard() { dPool.Wait(); }

    RoundGuard(const RoundGuard&) = delete;
    RoundGuard& operator=(const RoundGuard&) = delete;

private:
    WorkerPool& dPool;
};

}  // namespace picmask_command

#endif
