#include "worker_pool.h"

#include <system_error>

namespace picmask_command {

bool WorkerPool::Start() {
    dStarted = true;
    // No thread to be had: the rounds run on the caller. No memory for one
    // is passed on, as anywhere else (the threads made so far end with the pool).
    dThreads.reserve(dWorkers);
    try {
        for (std::size_t Worker = 0; Worker < dWorkers; ++Worker) dThreads.emplace_back(&WorkerPool::Serve, this, Worker);
    } catch (const std::system_error&) {
        Stop();
        return false;
    }
    return true;
}

void WorkerPool::Run(ShareTask& Task, std::size_t Shares) {
    // A round of one share is not worth a thread.
    if (Shares > 1 && !dStarted) Start();
    if (Shares <= 1 || dThreads.empty()) {
        for (std::size_t Share = 0; Share < Shares; ++Share) Task.RunShare(Share, 0);
        return;
    }
    std::lock_guard<std::mutex> Lock(dMutex);
    dTaskP = &Task;
    dShares = Shares;
    dNextShare.store(0);
    dPending = dThreads.size();
    ++dRound;
    dWork.notify_all();
}

void WorkerPool::Wait() {
    std::unique_lock<std::mutex> Lock(dMutex);
    dDone.wait(Lock, [this] { return dPending == 0; });
}

void WorkerPool::Serve(std::size_t Worker) {
    unsigned long long Seen = 0;
    for (;;) {
        ShareTask* TaskP = nullptr;
        std::size_t Shares = 0;
        {
            std::unique_lock<std::mutex> Lock(dMutex);
            dWork.wait(Lock, [&] { return dStopping || dRound != Seen; });
            if (dStopping) return;
            Seen = dRound;
            TaskP = dTaskP;
            Shares = dShares;
        }
        for (std::size_t Share; (Share = dNextShare.fetch_add(1)) < Shares;) TaskP->RunShare(Share, Worker);
        std::lock_guard<std::mutex> Lock(dMutex);
        if (--dPending == 0) dDone.notify_all();
    }
}

void WorkerPool::Stop() {
    {
        std::unique_lock<std::mutex> Lock(dMutex);
        dDone.wait(Lock, [this] { return dPending == 0; });
        dStopping = true;
        dWork.notify_all();
    }
    for (std::thread& Thread : dThreads) Thread.join();
    dThreads.clear();
}

}  // namespace picmask_command
