// The ids of menu items built at run time (template menus, browser column
// menus): one process-wide counter, so that menus built one after another
// never share an id. 0xFFFF is the menus' "no item" answer and is never
// handed out; after 0xFFFE the ids start again at 5000, above the ids that
// menu records use. GUI thread only.
#pragma once

#include <cstdint>

class TwMenuItemIdCounter {
public:
    static constexpr uint16_t kFirstId = 5000;
    static constexpr uint16_t kLastId = 0xFFFE;

    // The next id.
    static uint16_t Next();
    // Tests: the counter as if id had been handed out last (0xFFFF: none yet).
    static void SetForTest(uint16_t id);
};
