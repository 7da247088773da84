// The work time of the user whose calendar the day grid shows: a live query
// on the user's resource record, its weekly time entries, and the cells of
// the grid they mark as work time.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "client/session/TwClientDataView.h"
#include "client/session/TwDataViewListener.h"
#include "client/views/day/TwDayGrid.h"
#include "core/items/TwTimeModifier.h"
#include "platform/binding/ustring.h"
#include "core/values/ItemPropertyNames.h"

class LocalDataView;
class TwObject;

class TwDayWorkTime : public TwDataViewListener {
public:
    static constexpr const char16_t* kResourcesContainer = item_names::kResourcesContainer;
    // Entries of this type are the weekly work time.
    static constexpr uint16_t kWeeklyWorkTime = 1;

    TwDayWorkTime() = default;
    // Closes the query.
    virtual ~TwDayWorkTime();
    TwDayWorkTime(const TwDayWorkTime&) = delete;
    TwDayWorkTime& operator=(const TwDayWorkTime&) = delete;

    // Asks for the "Uid" and "TimeModifiers" of the resource whose "Uid" is
    // userUid and keeps the query live. A server that refuses leaves the
    // grid without work time.
    void Setup(const TwClientDataView::DataViewRef& dataView, const binding::UString& userUid);
    // A resource record replaces the entries and relays the grid out; kind
    // 64 drops them and repaints.
    void OnResourceNotify(uint32_t kind, const TwObject* item);
    // Marks the work-time cells of grid, whose cells are all free time.
    void ApplyWorkTime(TwDayGrid& grid) const;
    static void ApplyWorkTime(TwDayGrid& grid, const TwTimeModifierList& modifiers);

    // Writes the entries into the user's resource record through view; the
    // cells change when the stored record comes back. False when the server
    // refused or could not be reached (reason says why): nothing was stored.
    bool StoreTimeModifiers(LocalDataView& view, std::string& reason) const;

    void DataViewChanged(TwClientDataView* view, TwObject* item, uint32_t kind) override;

    binding::UString userUid;
    TwTimeModifierList timeModifiers;
    TwClientDataView* resourceDataView = nullptr;  // closed, never deleted
    // The view's part: recompute the cells (ResetCellStates, then
    // ApplyWorkTime) repainting those that changed; and repaint the window.
    std::function<void()> relayout;
    std::function<void()> invalidate;
};
