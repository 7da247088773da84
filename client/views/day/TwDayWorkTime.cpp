/*
 * Turns a user's weekly work hours into marked grid cells. Setup opens a query filtered on the
 * user with this object as its listener; a record that arrives passes through DataViewChanged to
 * OnResourceNotify, which replaces timeModifiers and calls relayout. ApplyWorkTime then reads that
 * list to mark cells, and StoreTimeModifiers writes the same list back without touching the grid.
 */
#include "client/views/day/TwDayWorkTime.h"

#include <algorithm>
#include <string>

#include "client/session/LocalDataView.h"
#include "client/session/TwContainerUpdates.h"
#include "core/items/TwResource.h"
#include "core/values/TwObject.h"
#include "core/values/TwValueHolder.h"
#include "platform/binding/exceptions.h"
#include "platform/tools/diagnostics.h"
#include "platform/tools/ref.h"
#include "core/values/ItemPropertyNames.h"

namespace {

constexpr const char16_t* kUid = item_names::kUid;
constexpr const char16_t* kTimeModifiers = u"TimeModifiers";
constexpr const char16_t* const kResourceNames[] = {kUid, kTimeModifiers, nullptr};
constexpr uint16_t kEqual = 2;

}  // namespace

TwDayWorkTime::~TwDayWorkTime() {
    if (resourceDataView != nullptr) resourceDataView->Close();
}

void TwDayWorkTime::Setup(const TwClientDataView::DataViewRef& dataView, const binding::UString& user) {
    userUid = user;
    if (resourceDataView != nullptr) {
        resourceDataView->Close();
        resourceDataView = nullptr;
    }
    try {
        binding::Reference<TwClientDataView> view = tools::Make<TwClientDataView>(
            dataView, binding::UString(kResourcesContainer), binding::UString(), TwResource::Class(), kResourceNames);
        TwValueHolder uid;
        InsertUString(uid, userUid);
        view->AddFilter(binding::UString(kUid), kEqual, uid);
        view->SetListener(this);
        // Set before Refresh so that the handler below can close the view if Refresh throws; after
        // an earlier throw the pointer is still null and nothing is closed.
        resourceDataView = view.get();
        view->Refresh(false);
    } catch (const binding::Exception& e) {
        tools::Diagnose(tools::DiagnosticLevel::kWarning, "views",
                        "the work time cannot be read: " + binding::Narrow(e.Message()));
        if (resourceDataView != nullptr) resourceDataView->Close();
        resourceDataView = nullptr;
    }
}

void TwDayWorkTime::DataViewChanged(TwClientDataView* /*view*/, TwObject* item, uint32_t kind) {
    OnResourceNotify(kind, item);
}

void TwDayWorkTime::OnResourceNotify(uint32_t kind, const TwObject* item) {
    if (item != nullptr) {
        // Cleared first, so a record without the list, or with a list of another element type,
        // leaves no entries rather than the previous ones.
        timeModifiers.Clear();
        // Looked up by name: each server describes the class for itself.
        const auto* list = static_cast<const TwValueList*>(item->GetMemberPointer(binding::UString(kTimeModifiers)));
        if (list != nullptr && list->GetElementType() == timeModifiers.GetElementType())
            (void)timeModifiers.Assign(*list);
        if (relayout) relayout();
        return;
    }
    if (kind == TwClientDataView::kResetting) {
        timeModifiers.Clear();
        if (invalidate) invalidate();
    }
}

void TwDayWorkTime::ApplyWorkTime(TwDayGrid& grid) const {
    ApplyWorkTime(grid, timeModifiers);
}

void TwDayWorkTime::ApplyWorkTime(TwDayGrid& grid, const TwTimeModifierList& modifiers) {
    const std::vector<tools::Date>& dates = grid.GetShownDates();
    // Rows stay inside the day's slots: a stored end past 24:00 would reach
    // into the next column's cells.
    const int32_t lastSlot = grid.rowCount - 1;
    for (uint16_t m = modifiers.Count(); m-- > 0;) {
        const TwTimeModifier& entry = *modifiers.At(m);
        if (entry.Type != kWeeklyWorkTime) continue;
        // Stored weekdays count one higher than GetDayOfWeek: a stored 1 matches day 0.
        const int32_t weekday = static_cast<int32_t>(entry.WeekDay) - 1;
        // Marking starts at row 1 at the earliest, so row 0 is never work time.
        const int32_t first = std::max(grid.SlotOfTime(entry.StartTime), 1);
        int32_t last = grid.SlotOfTime(entry.EndTime);
        // The end is exclusive: an end time that starts slot 35 makes 34 the last row, while one
        // inside slot 35 keeps 35. An entry that starts and ends on the same slot start thus gets
        // last below first and is skipped.
        if (grid.IsSlotStart(entry.EndTime)) --last;
        last = std::min(last, lastSlot);
        if (last < first) continue;
        for (size_t d = dates.size(); d-- > 0;) {
            if (dates[d].GetDayOfWeek() != weekday) continue;
            const int32_t column = grid.ColumnOfDate(dates[d]);
            grid.MarkCells(TwDayGrid::kWorkTime, {column, first}, {column, last});
        }
    }
}

// A binding exception is turned into false with its text in reason; on success reason keeps what
// the caller had in it.
bool TwDayWorkTime::StoreTimeModifiers(LocalDataView& view, std::string& reason) const {
    try {
        SetResourceTimeModifiers(view, timeModifiers, userUid);
        return true;
    } catch (const binding::Exception& e) {
        reason = binding::Narrow(e.Message());
        tools::Diagnose(tools::DiagnosticLevel::kWarning, "views", "the work time was not stored: " + reason);
        return false;
    }
}
