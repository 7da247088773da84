#include "core/dataview/TwWriteRefusals.h"

namespace {

// The innermost open count of this thread; null when none is open.
thread_local TwWriteRefusals* tInnermost = nullptr;

}  // namespace

TwWriteRefusals::TwWriteRefusals() : outer_(tInnermost) { tInnermost = this; }

TwWriteRefusals::~TwWriteRefusals() { tInnermost = outer_; }

void TwWriteRefusals::Note() {
    if (tInnermost != nullptr) ++tInnermost->count_;
}
