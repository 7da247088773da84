#include "core/items/TwPasswordCheckMemory.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>

namespace {

struct Budget {
    std::mutex lock;
    std::condition_variable changed;
    uint64_t limit = TwPasswordCheckMemory::kDefaultBudget;  // guarded by lock
    uint64_t held = 0;                                       // guarded by lock
    // Tickets in arrival order: a large hash is not passed for ever by
    // smaller ones.
    uint64_t nextTicket = 0;  // guarded by lock
    uint64_t serving = 0;     // guarded by lock
};

Budget& TheBudget() {
    static Budget budget;
    return budget;
}

}  // namespace

void TwPasswordCheckMemory::SetBudget(uint64_t bytes) {
    Budget& b = TheBudget();
    {
        std::lock_guard<std::mutex> hold(b.lock);
        b.limit = std::max<uint64_t>(bytes, 1);
    }
    b.changed.notify_all();
}

uint64_t TwPasswordCheckMemory::GetBudget() {
    Budget& b = TheBudget();
    std::lock_guard<std::mutex> hold(b.lock);
    return b.limit;
}

TwPasswordCheckMemory::Hold::Hold(uint64_t bytes) : bytes_(bytes) {
    Budget& b = TheBudget();
    std::unique_lock<std::mutex> hold(b.lock);
    const uint64_t ticket = b.nextTicket++;
    b.changed.wait(hold, [&] {
        return b.serving == ticket && (b.held == 0 || b.held + bytes_ <= b.limit);
    });
    ++b.serving;
    b.held += bytes_;
    hold.unlock();
    // The next in line may fit beside this one.
    b.changed.notify_all();
}

TwPasswordCheckMemory::Hold::~Hold() {
    Budget& b = TheBudget();
    {
        std::lock_guard<std::mutex> hold(b.lock);
        b.held -= bytes_;
    }
    b.changed.notify_all();
}
