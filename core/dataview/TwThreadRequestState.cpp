/*
 * Keeps one record per thread, so callers share nothing and need no lock.
 */
#include "core/dataview/TwThreadRequestState.h"

TwThreadRequestState& GetThreadRequestState() {
    thread_local TwThreadRequestState state;
    return state;
}
