// tidewell --standalone --server at 640 x 480, its month shown: ann drags
// her timed events with the mouse to other days. Pressed on its time, an
// event dragged onto another day is shown there while the button is held,
// in sight even on a full day, and lands there with its own times; pressed
// on its title, the drag's preview lands the same way. After Find brought a
// hidden entry of a full day into sight, dragged events of that day keep
// their own times too, and no other event changes. A reminder switched on in one event's form and
// not yet stored stays that event's when another event is dragged: the
// dragged one keeps its own reminder. What the server stores is read back
// through a connection of the test's own.
//
// The case runs in a process of its own (this program, a hidden case): the
// quit ends the GUI for good.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "client/forms/FmxControl.h"
#include "client/frame/TwApplicationDispatcher.h"
#include "client/frame/TwDispatchRequest.h"
#include "client/frame/TwFrame.h"
#include "client/frame/TwStandaloneWindow.h"
#include "client/itemforms/TwEventFormularContent.h"
#include "client/options/TwFilterOptions.h"
#include "client/session/LocalDataView.h"
#include "client/views/combined/TwCombinedView.h"
#include "client/views/common/TwCalendarView.h"
#include "client/views/common/TwEventViewComponent.h"
#include "client/views/month/TwMonthView.h"
#include "core/items/TwReminder.h"
#include "core/remote/XRemoteScheduleDataView.h"
#include "core/values/TwPropertyLists.h"
#include "core/values/TwValueHolder.h"
#include "platform/binding/service_manager.h"
#include "platform/gui/drag_drop.h"
#include "platform/gui/event.h"
#include "platform/gui/test_hooks.h"
#include "platform/tools/date_time.h"
#include "tests/core/dataview/query_recorder.h"
#include "tests/support/server_with_users.h"
#include "tests/support/twserver_process.h"
#include "tidewell/TidewellProgram.h"
#include "tidewell_test_support.h"
#include "week_test_support.h"

namespace {

using binding::UString;
using tools::Date;
using tools::DateTime;
using tools::Time;

constexpr Date kToday{20261217};  // a Thursday
constexpr const char16_t* kEvents = u"Client.Rights.Events";

struct Stored {
    DateTime start;
    DateTime end;
    // Type and offset (seconds) of each reminder.
    std::vector<std::pair<uint16_t, int64_t>> reminders;
    bool operator==(const Stored&) const = default;
};
using StoredEvents = std::map<std::string, Stored>;

bool Settle(const std::function<bool()>& done, uint32_t limit = 20000) { return tidewell_test::Settle(done, limit); }

class TidewellMonthDragWalk : public tidewell_test::WalkTest {
protected:
    TidewellMonthDragWalk() : WalkTest("tw-monthdrag", DateTime(kToday, Time(9, 0))) {}

    std::string Url() const { return "rox://127.0.0.1:" + port_; }
    // ann's events as the server holds them, by title.
    StoredEvents ServerEvents() const;
    void Walk(TwStandaloneWindow& window);

    std::string port_ = test_support::FreePort();
    std::unique_ptr<test_support::ServerProcess> server_;
    UString annUid_;
};

StoredEvents TidewellMonthDragWalk::ServerEvents() const {
    binding::Reference<binding::XConnection> link = binding::QueryConnection(
        binding::ServiceManager::Instance().CreateInstance(binding::kConnectionService).get());
    if (!link || !link->connect(binding::Wide(Url()), u"", u"")) return {};
    binding::Reference<XRemoteScheduleDataView> view;
    QueryXRemoteScheduleDataView(view, link->getInstanceProvider()->getInstance(u"kelvarn.schedule.DataView").get());
    if (!view) return {};
    view->login(u"ann", u"ann-secret");
    TwPropertyNameList names;
    for (const char16_t* name : {u"Title", u"StartDate", u"EndDate", u"Reminders"})
        names.Append()->PropertyName = UString(name);
    TwPropertySetUpdateList found;
    view->query(found, UString(kEvents), annUid_, TwPropertySetQuery(), names);
    StoredEvents events;
    for (uint16_t i = 0; i < found.Count(); ++i) {
        const TwPropertyValueList& values = found.At(i)->Values;
        UString title;
        Stored stored;
        const TwValueHolder* value = FindPropertyValueByName(values, UString(u"Title"));
        if (value == nullptr || !ExtractUString(*value, title)) continue;
        value = FindPropertyValueByName(values, UString(u"StartDate"));
        if (value != nullptr) (void)ExtractDateTime(*value, stored.start);
        value = FindPropertyValueByName(values, UString(u"EndDate"));
        if (value != nullptr) (void)ExtractDateTime(*value, stored.end);
        value = FindPropertyValueByName(values, UString(u"Reminders"));
        TwReminderList reminders;
        if (value != nullptr && ExtractReminderList(*value, reminders)) {
            for (uint16_t r = 0; r < reminders.Count(); ++r) {
                stored.reminders.emplace_back(reminders.At(r)->Type, reminders.At(r)->Offset.GetSeconds());
            }
        }
        events[binding::Narrow(title)] = stored;
    }
    return events;
}

std::string Describe(const StoredEvents& events) {
    const auto text = [](const DateTime& at) {
        char out[32];
        std::snprintf(out, sizeof out, "%u %02d:%02d", at.GetDate().GetDate(), at.GetTime().GetHour(),
                      at.GetTime().GetMinute());
        return std::string(out);
    };
    std::string described;
    for (const auto& [title, stored] : events) {
        described += title + " " + text(stored.start) + "-" + text(stored.end);
        for (const auto& [type, offset] : stored.reminders) {
            described += " reminder " + std::to_string(type) + "@" + std::to_string(offset);
        }
        described += "; ";
    }
    return described;
}

TwEventPiece* PieceOf(TwMonthView& month, const char16_t* title) {
    for (uint16_t i = 0; i < month.layout.timedPieces.Count(); ++i) {
        TwEventPiece* piece = month.layout.timedPieces.At(i);
        if (piece->Title == UString(title) && piece->Previous == nullptr) return piece;
    }
    return nullptr;
}

gui::Point CellMiddle(TwMonthView& month, Date date) {
    const TwMonthDayCell* cell = month.sheet.GetCellOfDate(date);
    if (cell == nullptr) return {};
    return {(cell->rect.left + cell->rect.right) / 2, (cell->rect.top + cell->rect.bottom) / 2};
}

// Where a press on the entry moves its times: its time column.
gui::Point OnTime(TwMonthView& month, const TwEventPiece& piece) {
    const gui::Point at{piece.Rect.left + 3, (piece.Rect.top + piece.Rect.bottom) / 2};
    EXPECT_TRUE(month.sheet.IsOverStartTime(at, piece))
        << piece.Rect.left << "," << piece.Rect.top << ".." << piece.Rect.right << "," << piece.Rect.bottom;
    return at;
}

// Where a press on the entry starts a drag: its title.
gui::Point OnTitle(TwMonthView& month, const TwEventPiece& piece) {
    const gui::Point at{piece.Rect.right - piece.Rect.GetWidth() / 4, (piece.Rect.top + piece.Rect.bottom) / 2};
    EXPECT_EQ(month.GetPointerAt(at), gui::kPointerMovePiece);
    return at;
}

// Pressed at from, moved over to in three steps and let go there, with
// the button held between. With bySystem the input comes as the window
// system hands it over, so the press also takes the focus.
void PressMoveRelease(const gui::Window& window, gui::Point from, gui::Point to,
                      const std::function<void()>& beforeRelease = {}, bool bySystem = false) {
    const auto send = [&](gui::EventKind kind, gui::Point at) {
        if (bySystem) gui::test::SendSystemMouse(window, kind, at, gui::kMouseLeft);
        else gui::test::SendMouse(window, kind, at, gui::kMouseLeft);
    };
    send(gui::EventKind::kMouseButtonDown, from);
    for (int step = 1; step <= 3; ++step) {
        send(gui::EventKind::kMouseMove, {from.x + (to.x - from.x) * step / 3, from.y + (to.y - from.y) * step / 3});
    }
    if (beforeRelease) beforeRelease();
    send(gui::EventKind::kMouseButtonUp, to);
}

void TidewellMonthDragWalk::Walk(TwStandaloneWindow& window) {
    LocalDataView* ann = window.GetLocalDataView().object;
    ASSERT_NE(ann, nullptr);
    annUid_ = ann->ResolveCalendarUid(UString());
    struct Event {
        const char16_t* uid;
        const char16_t* title;
        Date day;
        Time start;
        int32_t reminderOffset = 0;  // a window that many seconds before; 0: none
    };
    const Date kFriday = kToday + 1;
    const Event kInserted[] = {
        {u"lunch", u"Lunch", kToday, Time(20, 30)}, {u"alpha", u"Alpha", kFriday, Time(0, 0)},
        {u"beta", u"Beta", kFriday, Time(1, 0)},    {u"gamma", u"Gamma", kFriday, Time(2, 0)},
        {u"delta", u"Delta", kFriday, Time(2, 30)}, {u"omega", u"Omega", kFriday, Time(3, 0)},
        {u"quiz", u"Quiz", kToday + 5, Time(10, 0)},  {u"yoga", u"Yoga", kToday + 6, Time(10, 0), -600},
    };
    StoredEvents expected;
    for (const Event& e : kInserted) {
        TwPropertySetUpdateList changes = test_support::TitledInsert(e.uid, e.title);
        const DateTime start(e.day, e.start);
        DateTime end = start;
        end.AddSeconds(1800);
        TwValueHolder value;
        InsertDateTime(value, start);
        AppendPropertyValue(changes.At(0)->Values, UString(u"StartDate"), value);
        InsertDateTime(value, end);
        AppendPropertyValue(changes.At(0)->Values, UString(u"EndDate"), value);
        Stored stored{start, end, {}};
        if (e.reminderOffset != 0) {
            TwReminderList reminders;
            TwReminder* reminder = reminders.Append();
            reminder->Type = TwReminderType::kWindow;
            reminder->Offset = TwDuration(e.reminderOffset);
            InsertReminderList(value, reminders);
            AppendPropertyValue(changes.At(0)->Values, UString(u"Reminders"), value);
            stored.reminders.emplace_back(TwReminderType::kWindow, e.reminderOffset);
        }
        ann->updateContainer(UString(kEvents), annUid_, changes);
        expected[binding::Narrow(UString(e.title))] = stored;
    }
    ASSERT_EQ(ServerEvents(), expected);

    gui::Window(window.GetWindow()).SetPosSize(0, 0, 640, 480);
    const TwDispatchRequest toMonth{UString(u".rox:tw/month")};
    TwCommandDispatcher* dispatcher = window.GetWindowProvider().QueryDispatch(toMonth);
    ASSERT_NE(dispatcher, nullptr);
    dispatcher->Execute(toMonth.URL);
    TwMonthView* month = nullptr;
    ASSERT_TRUE(Settle([&] {
        TwCombinedView* combined = tidewell_test::CombinedOf(window);
        month = combined != nullptr ? dynamic_cast<TwMonthView*>(combined->GetEventComponent().GetMonthView())
                                    : nullptr;
        return month != nullptr && month->IsDataLoaded() && month->layout.timedPieces.Count() >= 6;
    }));
    const gui::Window view = month->GetWindow();
    gui::test::MoveFocus(view);
    ASSERT_TRUE(month->IsDateShown(kToday - 2) && month->IsDateShown(kToday + 8));
    ASSERT_TRUE(Settle([&] { return month->layout.timedPieces.Count() >= 8; }));

    // Lunch, pressed on its time and let go on Friday: shown there while
    // the button is held, then stored there at its own times.
    // Laid out at the window's size.
    tidewell_test::RunOn(300);
    TwEventPiece* lunch = nullptr;
    ASSERT_TRUE(Settle([&] { return (lunch = PieceOf(*month, u"Lunch")) != nullptr && month->IsPieceShown(*lunch); }));
    PressMoveRelease(view, OnTime(*month, *lunch), CellMiddle(*month, kFriday), [&] {
        const TwEventPiece* shown = PieceOf(*month, u"Lunch");
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->StartDate, kFriday) << "the entry does not follow the pointer";
        EXPECT_EQ(shown->StartTime, Time(20, 30));
        EXPECT_TRUE(month->IsPieceShown(*shown)) << "held below the full day's last line";
    });
    expected["Lunch"] = {DateTime(kFriday, Time(20, 30)), DateTime(kFriday, Time(21, 0)), {}};
    StoredEvents stored;
    EXPECT_TRUE(Settle([&] { return (stored = ServerEvents()) == expected; })) << Describe(stored);
    EXPECT_TRUE(month->layout.keptInSight.IsEmpty()) << "still kept in sight once let go";

    // Friday is full: Find brings Omega, below its last line, into sight.
    TwEventPiece* omega = PieceOf(*month, u"Omega");
    ASSERT_NE(omega, nullptr);
    ASSERT_FALSE(month->IsPieceShown(*omega)) << "the day holds all its entries: no Find mend to test";
    auto* search = dynamic_cast<TwFilterOptions*>(
        window.FindFrame(UString(TwFrame::kMainFrame), TwFrame::kFindInChildren)
            ->FindOptions(UString(TwCalendarView::kSearchOptionsName), TwFrame::OptionSlot::kHolder));
    ASSERT_NE(search, nullptr);
    search->SearchOn = 1;
    search->Title = UString(u"Omega");
    tidewell_test::Click(view, CellMiddle(*month, kToday - 2));
    month->Execute(UString(TwCalendarView::kSearchForward));
    ASSERT_TRUE(Settle([&] { return !month->IsLocateRunning() && PieceOf(*month, u"Omega") != nullptr &&
                                    month->IsPieceShown(*PieceOf(*month, u"Omega")); }));
    ASSERT_EQ(month->layout.keptInSight, UString(u"omega"));
    EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());

    // Beta, pressed on its time, to Tuesday; Delta, pressed on its title
    // and dropped on the 25th: each with its own times, the rest as it was.
    TwEventPiece* beta = PieceOf(*month, u"Beta");
    ASSERT_NE(beta, nullptr);
    ASSERT_TRUE(month->IsPieceShown(*beta));
    PressMoveRelease(view, OnTime(*month, *beta), CellMiddle(*month, kToday - 2));
    expected["Beta"] = {DateTime(kToday - 2, Time(1, 0)), DateTime(kToday - 2, Time(1, 30)), {}};
    EXPECT_TRUE(Settle([&] { return (stored = ServerEvents()) == expected; })) << Describe(stored);

    TwEventPiece* shownOfFriday = nullptr;
    for (const char16_t* title : {u"Alpha", u"Gamma", u"Delta"}) {
        TwEventPiece* piece = PieceOf(*month, title);
        if (piece != nullptr && month->IsPieceShown(*piece)) shownOfFriday = piece;
    }
    ASSERT_NE(shownOfFriday, nullptr);
    const std::string draggedTitle = binding::Narrow(shownOfFriday->Title);
    const Time draggedStart = shownOfFriday->StartTime;
    // The drag loop takes the pointer from the first move past the drag
    // distance to the drop.
    gui::test::ScriptDrag(view, {{CellMiddle(*month, kToday + 4)}, {CellMiddle(*month, kToday + 8)}});
    const gui::Point pressed = OnTitle(*month, *shownOfFriday);
    gui::test::SendMouse(view, gui::EventKind::kMouseButtonDown, pressed, gui::kMouseLeft);
    gui::test::SendMouse(view, gui::EventKind::kMouseMove, {pressed.x, pressed.y + 12}, gui::kMouseLeft);
    EXPECT_EQ(gui::test::TakeDragRuns().size(), 1u);
    DateTime end(kToday + 8, draggedStart);
    end.AddSeconds(1800);
    expected[draggedTitle] = {DateTime(kToday + 8, draggedStart), end, {}};
    EXPECT_TRUE(Settle([&] { return (stored = ServerEvents()) == expected; })) << Describe(stored);
    EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());

    // Quiz's form opened with a double click; on its reminder page a window
    // switched on, stored only when the page is left. Yoga, with a reminder
    // of its own, then pressed on its time and let go on Thursday the 24th:
    // the window is Quiz's, and Yoga moves with its own reminder alone.
    TwEventPiece* quiz = PieceOf(*month, u"Quiz");
    ASSERT_NE(quiz, nullptr);
    const gui::Point onQuiz = OnTitle(*month, *quiz);
    tidewell_test::Click(view, onQuiz);
    tidewell_test::Click(view, onQuiz, 2);
    TwEventFormularContent* form = nullptr;
    ASSERT_TRUE(Settle([&] { return (form = tidewell_test::EventFormShowing(window, u"Quiz")) != nullptr; }));
    const gui::Window page = form->GetWindow();
    ASSERT_TRUE(tidewell_test::ChoosePage(page, "Reminders"));
    FmxControl* showDialog = form->FindControl(UString(u"!ShowDialog"));
    ASSERT_NE(showDialog, nullptr);
    gui::test::MoveFocus(showDialog->GetWindow(true));
    EXPECT_EQ(gui::test::SetByName(page, "!ShowDialog", "1"), "");
    EXPECT_EQ(ServerEvents()["Quiz"].reminders.size(), 0u) << "stored before the page was left";
    TwEventPiece* yoga = PieceOf(*month, u"Yoga");
    ASSERT_NE(yoga, nullptr);
    PressMoveRelease(view, OnTime(*month, *yoga), CellMiddle(*month, kToday + 7), {}, true);
    expected["Yoga"].start = DateTime(kToday + 7, Time(10, 0));
    expected["Yoga"].end = DateTime(kToday + 7, Time(10, 30));
    EXPECT_TRUE(Settle([&] {
        stored = ServerEvents();
        return stored["Yoga"] == expected["Yoga"] && !stored["Quiz"].reminders.empty();
    })) << Describe(stored);
    ASSERT_EQ(stored["Quiz"].reminders.size(), 1u) << Describe(stored);
    EXPECT_NE(stored["Quiz"].reminders[0].first & TwReminderType::kWindow, 0);
    expected["Quiz"].reminders = stored["Quiz"].reminders;
    EXPECT_EQ(stored, expected) << Describe(stored);
    EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());
    TwApplicationDispatcher::Get().Execute(UString(TwApplicationDispatcher::kQuit));
}

// Run only as the child of the case below.
TEST_F(TidewellMonthDragWalk, DISABLED_Walk) {
    ASSERT_NO_FATAL_FAILURE(test_support::MakeServerWithUsers(config(), data(), {"ann"}));
    server_ = std::make_unique<test_support::ServerProcess>(config(), data(), port_);
    ASSERT_TRUE(server_->Ready()) << server_->ReadAll();
    bool walked = false;
    EXPECT_EQ(tidewell_test::RunStandalone(Url(), "ann", [this](TwStandaloneWindow& window) { Walk(window); }, walked),
              tools::kExitSuccess);
    EXPECT_TRUE(walked);
    EXPECT_EQ(server_->Stop(), 0) << server_->Output();
}

TEST(TidewellMonthDragTest, TimedEventsDraggedInTheMonthLandOnTheDropDayWithTheirOwnTimes) {
    tidewell_test::RunWalkInChild("TidewellMonthDragWalk.DISABLED_Walk");
}

}  // namespace
