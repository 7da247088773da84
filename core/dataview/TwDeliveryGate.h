// Whether the change that made a delivery is stored. A change's deliveries
// are handed to their send protocols before its commit is durable (so what
// a protocol keeps on disk for them is there before the change is); each
// then waits at the change's gate and goes out only once the gate says
// stored. A change that was refused delivers nothing.
//
// The writer settles a gate once (TwSendBatch); send protocols keep it
// beside what they hold and ask it, and may ask to be woken when it settles.
//
// Threads: any thread may ask; Settle may run on a storage's committer
// thread, and so do the wakes it runs (see OnSettled).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class TwDeliveryGate {
public:
    enum class State : uint8_t { kWaiting, kStored, kRefused };

    State GetState() const;
    // wake runs once the gate settles, at once when it has. It runs on the
    // settling thread, which may be a storage's committer: it may only wake
    // its owner, never write to a storage or let go of one.
    void OnSettled(std::function<void()> wake);
    // Once; later calls change nothing.
    void Settle(bool stored);

    // The gate of the deliveries being handed out on this thread; null when
    // their change is stored already (or no change made them).
    static const std::shared_ptr<TwDeliveryGate>& Current();

    // Makes gate the current one on this thread for its lifetime.
    class Use {
    public:
        explicit Use(std::shared_ptr<TwDeliveryGate> gate);
        ~Use();
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;

    private:
        std::shared_ptr<TwDeliveryGate> previous_;
    };

private:
    mutable std::mutex lock_;
    State state_ = State::kWaiting;             // guarded by lock_
    std::vector<std::function<void()>> wakes_;  // guarded by lock_; run once, when settled
};
