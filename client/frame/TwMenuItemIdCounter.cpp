/*
 * Counts menu ids upward from one shared value: 5000 is followed by 5001, and 65534 by 5000.
 */
#include "client/frame/TwMenuItemIdCounter.h"

namespace {

constexpr uint16_t kNone = 0xFFFF;
uint16_t g_last = kNone;  // GUI thread only

}  // namespace

uint16_t TwMenuItemIdCounter::Next() {
    g_last = (g_last == kNone || g_last >= kLastId) ? kFirstId : static_cast<uint16_t>(g_last + 1);
    return g_last;
}

void TwMenuItemIdCounter::SetForTest(uint16_t id) {
    g_last = id;
}
