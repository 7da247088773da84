// Bounds the memory that password hashes running at once take. Each hash,
// made or checked, holds its memory cost from one budget of the process for
// the whole of its work and waits while the budget cannot take it, in the
// order the hashes came; a hash dearer than the whole budget runs once
// nothing else does. So the hashes of a process never hold more than the
// budget (or one hash, when it is dearer), however many guesses arrive.
//
// Threads: any; the budget's lock guards the counts.
#pragma once

#include <cstdint>

class TwPasswordCheckMemory {
public:
    // Two hashes of the default cost (64 MiB each).
    static constexpr uint64_t kDefaultBudget = uint64_t{128} << 20;

    static void SetBudget(uint64_t bytes);
    static uint64_t GetBudget();

    // bytes of the budget, held while it lives.
    class Hold {
    public:
        explicit Hold(uint64_t bytes);
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        uint64_t bytes_;
    };
};
