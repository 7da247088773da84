// Counts the writes the rights levels refuse on this thread while a count is
// open. The levels refuse silently (a refused insert gives null, a refused
// removal or change does nothing); a caller that waits for its changes opens
// a count around them and so learns that some were refused, and why where a
// level said so.
//
// Threads: a count belongs to the thread that opened it; counts nest, and a
// refusal counts in the innermost one only. Its reason passes on to the
// count around when the inner one closes (unless that one has its own), so
// the caller that hears of the inner count's refusals can say why.
#pragma once

#include <cstdint>

#include "platform/binding/ustring.h"

class TwWriteRefusals {
public:
    TwWriteRefusals();
    ~TwWriteRefusals();
    TwWriteRefusals(const TwWriteRefusals&) = delete;
    TwWriteRefusals& operator=(const TwWriteRefusals&) = delete;

    // Refusals met since this count was opened.
    uint32_t Count() const { return count_; }
    // Why the first refusal that gave a reason was made; empty when none did.
    const binding::UString& Reason() const { return reason_; }

    // One refusal on this thread; nothing when no count is open.
    static void Note();
    // One refusal, and why, as a person reads it.
    static void Note(const binding::UString& reason);
    // Why the refusal the caller is about to note (by Note()) is made.
    static void Explain(const binding::UString& reason);

private:
    TwWriteRefusals* outer_;
    uint32_t count_ = 0;
    binding::UString reason_;
};
