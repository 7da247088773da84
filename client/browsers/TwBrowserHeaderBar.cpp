/*
 * Routes a header bar's clicks, context-menu requests and drops to its list browser through
 * handlers that capture this, so the destructor has to take them off again. Click and DoubleClick
 * share sortTimer_ and clicked_: the first starts the timer, the second stops it before the sort
 * runs. With the new-entry flag set, a second browser sits in the header band, and the methods
 * that serve it do nothing when it was not made.
 */
#include "client/browsers/TwBrowserHeaderBar.h"

#include "client/browsers/TwListBrowser.h"
#include "client/browsers/TwNewEntryBrowser.h"
#include "platform/gui/browse_box.h"
#include "platform/gui/drop_data.h"
#include "platform/gui/header_bar.h"
#include "platform/gui/settings.h"

TwBrowserHeaderBar::TwBrowserHeaderBar(TwListBrowser& owner, gui::HeaderBar& bar) : owner_(owner), bar_(bar) {
    bar_.SetClickHandler([this](uint16_t id) { Click(id); });
    bar_.SetDoubleClickHandler([this](uint16_t id) { DoubleClick(id); });
    bar_.SetContextMenuHandler(
        [this](int32_t x, int32_t y, bool byMouse) { return owner_.HeaderContextMenu(x, y, byMouse); });
    // A drop on the titles counts as one on the data window.
    bar_.SetDropHandlers([this](gui::DropEvent& event) { return ForwardDrop(event, false); },
                         [this](gui::DropEvent& event) { return ForwardDrop(event, true); });
    gui::Window window = bar_.GetWindow();
    window.SetDropTarget(true);
    if ((owner_.GetFlags() & TwListBrowser::kFlagNewEntries) != 0) {
        newEntry_ = std::make_unique<TwNewEntryBrowser>(owner_);
        gui::BrowseBox& box = owner_.GetBrowseBox();
        // The band needs its height before PlaceNewEntry, which reads the band's rectangle and
        // leaves the window unplaced while that is empty.
        box.SetHeaderBandHeight(box.GetDataRowHeight() + 2);
        PlaceNewEntry();
        gui::Window window = newEntry_->GetBrowseBox().GetWindow();
        window.Show();
    }
}

// The bar outlives this object, so a handler or a running timer left behind would call into freed
// memory.
TwBrowserHeaderBar::~TwBrowserHeaderBar() {
    newEntry_.reset();
    sortTimer_.Stop();
    bar_.SetClickHandler(nullptr);
    bar_.SetDoubleClickHandler(nullptr);
    bar_.SetContextMenuHandler(nullptr);
    bar_.SetDropHandlers(nullptr, nullptr);
}

bool TwBrowserHeaderBar::ForwardDrop(gui::DropEvent& event, bool execute) {
    gui::BrowseBox& box = owner_.GetBrowseBox();
    const gui::Window& data = box.GetDataWindow();
    if (!data.IsDropTarget()) return false;
    gui::DropEvent moved = event;
    const gui::Point bar = bar_.GetWindow().GetPos();
    const gui::Point at = data.GetPos();
    const gui::Point position = event.GetPosition();
    // From the bar's pixels to the data window's: with the bar at y 0 and the data window at y 20,
    // a drop at y 5 becomes y -15.
    moved.SetPosition({position.x + bar.x - at.x, position.y + bar.y - at.y});
    const bool answer = execute ? owner_.HeaderExecuteDrop(moved) : owner_.HeaderQueryDrop(moved);
    // The action the data window chose is the drop's.
    event.SetAction(moved.GetAction());
    return answer;
}

void TwBrowserHeaderBar::Click(uint16_t columnId) {
    if (!timerMade_) {
        sortTimer_.SetTimeout(gui::Settings::GetStyle().doubleClickTime);
        // Reads clicked_ when the timer fires, not when it is set, so the last title clicked
        // decides the sort.
        sortTimer_.SetHandler([this] { owner_.SortByColumn(clicked_); });
        timerMade_ = true;
    }
    clicked_ = columnId;
    sortTimer_.Start();
}

void TwBrowserHeaderBar::DoubleClick(uint16_t columnId) {
    sortTimer_.Stop();
    clicked_ = columnId;
    owner_.AutoSizeColumn(columnId);
}

void TwBrowserHeaderBar::SetNewEntryText(const binding::UString& text) {
    if (newEntry_) newEntry_->SetPlaceholderText(text);
}

void TwBrowserHeaderBar::PlaceNewEntry() {
    if (!newEntry_) return;
    const gui::Rect band = owner_.GetBrowseBox().GetHeaderBandRect();
    gui::Window window = newEntry_->GetBrowseBox().GetWindow();
    // An empty band leaves the row where it was.
    if (band.IsEmpty()) return;
    window.SetPosSize(band.left, band.top, band.GetWidth(), band.GetHeight());
    newEntry_->Resize();
}

void TwBrowserHeaderBar::ReinitialiseNewEntry() {
    if (newEntry_) newEntry_->Reinitialise();
}
