/*
 * Keeps a chain of open counts per thread: the constructor puts its object at the head, the
 * destructor restores the one before, and the static calls write to the head alone. Counts must
 * therefore close in reverse order of opening, on their own thread.
 */
#include "core/dataview/TwWriteRefusals.h"

namespace {

// The innermost open count of this thread; null when none is open.
thread_local TwWriteRefusals* tInnermost = nullptr;

}  // namespace

TwWriteRefusals::TwWriteRefusals() : outer_(tInnermost) { tInnermost = this; }

TwWriteRefusals::~TwWriteRefusals() {
    tInnermost = outer_;
    if (outer_ != nullptr && outer_->reason_.IsEmpty()) outer_->reason_ = reason_;
}

void TwWriteRefusals::Note() {
    if (tInnermost != nullptr) ++tInnermost->count_;
}

void TwWriteRefusals::Note(const binding::UString& reason) {
    if (tInnermost == nullptr) return;
    ++tInnermost->count_;
    if (tInnermost->reason_.IsEmpty()) tInnermost->reason_ = reason;
}

// Leaves the count alone. Since the first reason wins, a later Note(reason) still adds one but
// keeps this text.
void TwWriteRefusals::Explain(const binding::UString& reason) {
    if (tInnermost != nullptr && tInnermost->reason_.IsEmpty()) tInnermost->reason_ = reason;
}
