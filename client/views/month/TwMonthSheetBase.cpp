/*
 * Loads the two entry images, posts the start-up call when a month sheet is built, and works out
 * mark strips and free entry lines for the cells.
 */
#include "client/views/month/TwMonthSheetBase.h"

#include <utility>

#include "core/values/TwLibraryServices.h"

TwMonthSheetBase::TwMonthSheetBase(TwMonthViewBase& owner, TwMonthLayout& layout,
                                   std::function<void()> onStartup)
    : view(&owner), layoutRef(&layout), startupCall([run = std::move(onStartup)](uint32_t) {
          if (run) run();
      }) {
    if (const tools::ResourceManager* resources = GetResourceManager()) {
        image263 = gui::Image::FromResource(*resources, kRecurrenceImage);
        image264 = gui::Image::FromResource(*resources, kReminderImage);
    }
    startupCall.Post(0);
}

TwMonthSheetBase::~TwMonthSheetBase() { startupCall.Cancel(); }

// With the default mark width of 5, an entry from x 10 to 100 gets a strip from 12 to 16. An entry
// ending before x 16 gets one that stops 2 short of its own right edge.
gui::Rect TwMonthSheetBase::GetMarkRect(const gui::Rect& rect) const {
    int32_t right = rect.left + markWidth + 1;
    if (rect.right < right) right = rect.right - 2;
    const gui::Rect strip{rect.left + 2, rect.top + 2, right, rect.bottom - 2};
    if (strip.bottom < strip.top || strip.right < strip.left) return rect;
    return strip;
}

void TwMonthSheetBase::FreeLineInRange(uint16_t line, tools::Date first, tools::Date last) {
    for (const auto& cell : dayCells) {
        if (cell->date < first || last < cell->date) continue;
        cell->FreeLine(line);
    }
}
