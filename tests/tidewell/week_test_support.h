// The week of a program's window as its tests use it: found, typed into as
// a user does, read back; and a user's event titles as the server holds
// them, read through a connection of the test's own.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "client/frame/TwFrame.h"
#include "client/frame/TwStandaloneWindow.h"
#include "client/views/combined/TwCombinedView.h"
#include "client/views/common/TwEventViewComponent.h"
#include "client/views/day/TwDayView.h"
#include "core/remote/XRemoteScheduleDataView.h"
#include "core/values/TwPropertyLists.h"
#include "core/values/TwValueHolder.h"
#include "platform/binding/service_manager.h"
#include "platform/gui/test_hooks.h"
#include "platform/tools/date_time.h"
#include "tidewell_test_support.h"

namespace tidewell_test {

// The window's calendar view; null before it is made.
inline TwCombinedView* CombinedOf(TwStandaloneWindow& window) {
    TwFrame* main = window.FindFrame(binding::UString(TwFrame::kMainFrame), TwFrame::kFindInChildren);
    return main != nullptr ? dynamic_cast<TwCombinedView*>(main->GetComponent()) : nullptr;
}

// The week of the window's calendar view; null before it is made.
inline TwDayView* WeekOf(TwStandaloneWindow& window) {
    TwCombinedView* combined = CombinedOf(window);
    return combined != nullptr ? dynamic_cast<TwDayView*>(combined->GetEventComponent().GetDayView()) : nullptr;
}

// The middle of week's cell of day at time, scrolled into sight.
inline gui::Point CellPoint(TwDayView& week, tools::Date day, const tools::Time& time) {
    const TwDayGrid::Cell cell{week.Grid().ColumnOfDate(day), week.Grid().SlotOfTime(time)};
    if (week.IsCellRowVisible(cell) != 0) week.ScrollToTime(tools::Time(time.GetHour() > 0 ? time.GetHour() - 1 : 0, 0));
    EXPECT_EQ(week.IsCellRowVisible(cell), 0);
    const gui::Rect box = week.Grid().CellRect(cell.column, cell.row);
    return {(box.left + box.right) / 2, (box.top + box.bottom) / 2 + week.GetOriginY()};
}

// Types title (a capital first) into the empty slot of day at time, as a
// user clicks and types, and ends it with Return.
inline void TypeIntoWeek(TwDayView& week, tools::Date day, const tools::Time& time, const std::string& title) {
    const gui::Point at = CellPoint(week, day, time);
    const gui::Window window = week.GetWindow();
    gui::test::MoveFocus(window);
    Click(window, at);
    ASSERT_TRUE(week.Grid().timeSelectionActive);
    Type(window, title.substr(0, 1));
    ASSERT_TRUE(week.IsEditingTitle());
    Type(week.TitleEditor().GetWindow(), title.substr(1));
    gui::test::SendKey(week.TitleEditor().GetWindow(), gui::kKeyReturn);
}

// An event made as a user makes one: title (a capital first) typed into
// the empty slot of day at time in the window's week, its form opened with
// a double click and walked, then the focus back in the week, where the
// form stores what changed and any box the walk scripted has been answered.
inline void MakeEventThroughForm(TwStandaloneWindow& window, tools::Date day, const tools::Time& time,
                                 const char16_t* title, const EventFormWalk& walk) {
    TwDayView* week = WeekOf(window);
    ASSERT_NE(week, nullptr);
    ASSERT_TRUE(week->Grid().IsDateShown(day));
    ASSERT_TRUE(Settle([week] { return week->IsDataLoaded(); }));
    ASSERT_NO_FATAL_FAILURE(TypeIntoWeek(*week, day, time, binding::Narrow(binding::UString(title))));
    const TwEventPiece* piece = nullptr;
    ASSERT_TRUE(Settle([&] {
        piece = nullptr;
        for (uint16_t i = 0; i < week->Layout().timedEventPieces.Count(); ++i) {
            const TwEventPiece* shown = week->Layout().timedEventPieces.At(i);
            if (shown->Title == binding::UString(title)) piece = shown;
        }
        return piece != nullptr && !week->IsNewPiece();
    }));
    EXPECT_EQ(piece->GetStart(), tools::DateTime(day, time));

    const gui::Point at = CellPoint(*week, day, time);
    const gui::Window weekWindow = week->GetWindow();
    Click(weekWindow, at);
    Click(weekWindow, at, 2);
    TwEventFormularContent* form = nullptr;
    ASSERT_TRUE(Settle([&] { return (form = EventFormShowing(window, title)) != nullptr; }));
    ASSERT_NO_FATAL_FAILURE(WalkEventForm(*form, walk));
    gui::test::MoveFocus(weekWindow);
    EXPECT_TRUE(Settle([] { return gui::test::GetUnusedScripts() == 0; }));
}

// The titles of the week's timed pieces, sorted.
inline std::vector<std::string> WeekTitles(TwDayView& week) {
    std::vector<std::string> titles;
    for (uint16_t i = 0; i < week.Layout().timedEventPieces.Count(); ++i) {
        titles.push_back(binding::Narrow(week.Layout().timedEventPieces.At(i)->Title));
    }
    std::sort(titles.begin(), titles.end());
    return titles;
}

// The week has loaded and shows a timed event titled title where it will
// stay: laid out by a paint, as a user sees it. A piece that came after the
// last paint has no box yet, and a click at the box it will get misses it.
inline bool WeekShows(TwDayView& week, const binding::UString& title) {
    if (!week.IsDataLoaded() || week.Layout().timedPiecesDirty != 0 || week.Layout().dayPiecesDirty != 0) return false;
    for (uint16_t i = 0; i < week.Layout().timedEventPieces.Count(); ++i) {
        if (week.Layout().timedEventPieces.At(i)->Title == title) return true;
    }
    return false;
}

// The titles of the events (or the items of another container) in the
// calendar calendarUid of login (password "<login>-secret") on the server at
// url, sorted; empty without an answer.
inline std::vector<std::string> ServerTitles(const std::string& url, const std::string& login,
                                             const binding::UString& calendarUid,
                                             const char16_t* container = u"Client.Rights.Events") {
    binding::Reference<binding::XConnection> link = binding::QueryConnection(
        binding::ServiceManager::Instance().CreateInstance(binding::kConnectionService).get());
    if (!link || !link->connect(binding::Wide(url), u"", u"")) return {};
    binding::Reference<XRemoteScheduleDataView> view;
    QueryXRemoteScheduleDataView(view, link->getInstanceProvider()->getInstance(u"kelvarn.schedule.DataView").get());
    if (!view) return {};
    view->login(binding::Wide(login), binding::Wide(login + "-secret"));
    TwPropertyNameList title;
    title.Append()->PropertyName = binding::UString(u"Title");
    TwPropertySetUpdateList found;
    view->query(found, binding::UString(container), calendarUid, TwPropertySetQuery(), title);
    std::vector<std::string> titles;
    for (uint16_t i = 0; i < found.Count(); ++i) {
        const TwValueHolder* value = FindPropertyValueByName(found.At(i)->Values, binding::UString(u"Title"));
        binding::UString text;
        titles.push_back(value != nullptr && ExtractUString(*value, text) ? binding::Narrow(text) : "(untitled)");
    }
    std::sort(titles.begin(), titles.end());
    return titles;
}

}  // namespace tidewell_test
