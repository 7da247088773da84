// Counts the writes the rights levels refuse on this thread while a count is
// open. The levels refuse silently (a refused insert gives null, a refused
// removal or change does nothing); a caller that waits for its changes opens
// a count around them and so learns that some were refused.
//
// Threads: a count belongs to the thread that opened it; counts nest, and a
// refusal counts in the innermost one only.
#pragma once

#include <cstdint>

class TwWriteRefusals {
public:
    TwWriteRefusals();
    ~TwWriteRefusals();
    TwWriteRefusals(const TwWriteRefusals&) = delete;
    TwWriteRefusals& operator=(const TwWriteRefusals&) = delete;

    // Refusals met since this count was opened.
    uint32_t Count() const { return count_; }

    // One refusal on this thread; nothing when no count is open.
    static void Note();

private:
    TwWriteRefusals* outer_;
    uint32_t count_ = 0;
};
