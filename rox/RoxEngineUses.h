// The holds on a request engine: an outgoing request holds the engine it
// was made on until it is freed, and the engine's end waits for the holds
// of other threads. The record outlives the engine while a request has it.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

class RoxEngineUses {
public:
    // One hold for this thread.
    void Enter();
    // Gives back one hold that holder took.
    void Leave(std::thread::id holder);
    // Waits until every hold left is one of this thread's.
    void WaitForOthers();

private:
    std::mutex lock_;
    std::condition_variable gone_;
    std::vector<std::thread::id> holders_;  // one entry per hold; guarded by lock_
};
