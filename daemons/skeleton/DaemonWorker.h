// A worker thread of a daemon. Pause and continue are cooperative: nothing
// suspends the thread from outside; a paused worker holds at its next Wait
// until it is continued or terminated. Terminate cuts every wait short.
//
// A derived worker calls Join in its own destructor (its Run must not
// outlive its members); the base destructor joins as a last resort.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

class DaemonWorker {
public:
    DaemonWorker() = default;
    virtual ~DaemonWorker();
    DaemonWorker(const DaemonWorker&) = delete;
    DaemonWorker& operator=(const DaemonWorker&) = delete;

    // Starts the thread; false when it was started already or cannot be.
    bool Start();
    virtual void Pause();
    virtual void Continue();
    // Asks the thread to end; it ends at its next wait.
    virtual void Terminate();
    // Waits for the thread to end (at once when it never started).
    void Join();

    bool IsPaused() const;
    bool IsStopRequested() const;

protected:
    virtual void Run() = 0;
    // Waits up to time, then holds while paused. False once asked to stop.
    bool Wait(std::chrono::milliseconds time = std::chrono::milliseconds(0));
    // Waits up to time (cut short by a stop or a Notify), whether paused or
    // not. False once asked to stop.
    bool Sleep(std::chrono::milliseconds time);
    // Wakes a Sleep early (the worker's own state changed).
    void Notify();

private:
    mutable std::mutex lock_;
    std::condition_variable changed_;
    bool paused_ = false;    // guarded by lock_
    bool stopping_ = false;  // guarded by lock_
    bool notified_ = false;  // guarded by lock_
    std::thread thread_;
    std::mutex joinLock_;    // one joiner at a time
};
