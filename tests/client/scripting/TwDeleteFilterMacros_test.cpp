// The delete-filter macros over a session whose local calendar lives in a
// scratch folder: the command's macro address reaches them through the
// macro runner, they ask once with the count and delete only the tasks the
// focused window's filter shows; refused, they delete nothing, and without
// a window they say so.
#include "client/scripting/TwDeleteFilterMacros.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "client/frame/RunDeleteFilterMacro.h"
#include "client/frame/TwLastFocusedWindow.h"
#include "client/options/TwCalendarServerPath.h"
#include "client/options/TwEnvironmentOptions.h"
#include "client/options/TwOptions.h"
#include "client/scripting/RegisterScriptingServices.h"
#include "client/scripting/TwMacroRegistry.h"
#include "client/session/TwClientSession.h"
#include "client/session/TwHookRegistry.h"
#include "client/session/TwServerConnection.h"
#include "core/dataview/TwFormatManager.h"
#include "core/values/TwLibraryServices.h"
#include "core/values/TwPropertyLists.h"
#include "core/values/TwPropertyName.h"
#include "core/values/TwPropertySetQuery.h"
#include "core/values/TwValueHolder.h"
#include "platform/binding/exceptions.h"
#include "platform/binding/remote_object.h"
#include "platform/binding/service_manager.h"
#include "platform/gui/application.h"
#include "platform/gui/message_box.h"
#include "platform/gui/path_settings.h"
#include "platform/gui/test_hooks.h"
#include "platform/gui/timer.h"
#include "tests/client/frame/frame_tree_support.h"
#include "tests/client/session/scratch_session_test.h"
#include "tests/support/test_support.h"
#include "tests/core/dataview/query_recorder.h"
#include "tests/platform/gui/gui_loop.h"

namespace {

using binding::Narrow;
using binding::UString;

// Runs the macros against stored tasks and events, and their row deletion alone against a fake
// cursor. The fixture writes through the local data view, opens a fake window and sends it a focus
// event, and the macros then find the window through TwLastFocusedWindow. Each answer to a message
// box is given before the call that asks, and the log is taken after it, so a check sees just the
// boxes since the last take. Writes to the calendar are queued, so the tests poll for an expected
// change and pause before checking that nothing went.
constexpr const char16_t* kTasks = u"Client.Rights.Tasks";
constexpr const char16_t* kEvents = u"Client.Rights.Events";

// Rows by uid; deleting a row whose uid starts with "x" is refused as a
// server refuses it.
class FakeCursor final : public binding::RemoteObject, public objmodel::XCursor {
public:
    explicit FakeCursor(std::vector<std::string> rows) : rows_(std::move(rows)) {}

    binding::Reference<binding::XPropertyAccessor> getCurrentRow() override { return {}; }
    bool isOnRow() override { return On(); }
    bool isBeforeFirst() override { return position_ < 0; }
    bool isAfterLast() override { return position_ >= Count(); }
    bool isFirst() override { return position_ == 0; }
    bool isLast() override { return position_ == Count() - 1; }
    bool moveFirst() override { return MoveTo(0); }
    bool moveBy(int32_t rows) override { return MoveTo(position_ + rows); }
    bool moveLast() override { return MoveTo(Count() - 1); }
    void insertNewRow() override {}
    void editRow() override {}
    bool updateRow() override { return true; }
    // The position stays as it is after a removal, so it then names the row that followed, or the
    // end: with a, b, c and position 2, removing c leaves two rows and the cursor after the last.
    // Off the rows, at() throws std::out_of_range before anything changes.
    bool deleteRow() override {
        // A copy, because the erase below moves the next row into this element.
        const std::string uid = rows_.at(static_cast<size_t>(position_));
        // Thrown before the erase, so a refused row stays and the cursor still stands on it; a
        // caller has to move on by itself.
        if (uid.front() == 'x') throw binding::AccessDeniedException(UString(u"not yours"));
        // Gone from the rows at once, as a removal that comes back at once.
        rows_.erase(rows_.begin() + position_);
        deleted.push_back(uid);
        return true;
    }
    void cancelRowUpdate() override {}

    std::vector<std::string> deleted;

private:
    int32_t Count() const { return static_cast<int32_t>(rows_.size()); }
    bool On() const { return position_ >= 0 && position_ < Count(); }
    bool MoveTo(int32_t index) {
        position_ = index;
        return On();
    }

    std::vector<std::string> rows_;
    int32_t position_ = -1;
};

class TwDeleteFilterMacrosTest : public session_test::ScratchSessionTest {
protected:
    void SetUp() override {
        ScratchSessionTest::SetUp();
        const char* old = std::getenv("QUORHOME");
        // The flag keeps an unset variable apart from an empty one, so TearDown can unset it again
        // instead of leaving an empty value.
        savedHome_ = old != nullptr ? std::make_pair(true, std::string(old)) : std::make_pair(false, std::string());
        std::filesystem::create_directories(folder_.In("home"));
        setenv("QUORHOME", folder_.In("home").c_str(), 1);
        ASSERT_TRUE(RegisterScriptingServices(binding::ServiceManager::Instance()));
        (void)gui::test::TakeMessageBoxLog();
    }
    // The window goes first, while the session it shows still exists, and the loop then runs so
    // that late notices arrive before the session ends. Services, hooks and macros are
    // process-wide and would otherwise reach the next test; the environment variable is put back
    // last.
    void TearDown() override {
        root_.reset();
        TwLastFocusedWindow::Clear();
        RunFor(50);  // closed views hand their last notices to this thread
        for (const TwScriptingService& row : GetScriptingServices())
            (void)binding::ServiceManager::Instance().Unregister(UString(row.serviceName));
        TwHookRegistry::Get().SetServiceMaker(nullptr);
        TwHookRegistry::Get().SetMacroRunner(nullptr);
        TwMacroRegistry::Get().Clear();
        ScratchSessionTest::TearDown();
        if (savedHome_.first) {
            setenv("QUORHOME", savedHome_.second.c_str(), 1);
        } else {
            unsetenv("QUORHOME");
        }
    }

    static void RunFor(uint32_t milliseconds) { test_support::RunGuiFor(milliseconds); }

    static LocalDataView& View() {
        const LocalDataViewRef view = TwClientSession::Get().GetDefaultServerConnection()->GetDataView(false);
        EXPECT_NE(view.object, nullptr);
        return *view.object;
    }

    static void Add(const char16_t* path, const char16_t* uid, const char16_t* title) {
        TwPropertySetUpdateList changes = test_support::TitledInsert(uid, title);
        TwPropertySetUpdate* record = changes.At(0);
        TwValueHolder value;
        // Compared as strings, since comparing the pointers would compare addresses. An event gets
        // a start at 10:00 and an end 3600 seconds later, at 11:00.
        if (UString(path) == UString(kEvents)) {
            const tools::DateTime start(tools::Date(2026, 3, 12), tools::Time(10, 0));
            InsertDateTime(value, start);
            AppendPropertyValue(record->Values, UString(u"StartDate"), value);
            tools::DateTime end = start;
            InsertDateTime(value, end.AddSeconds(3600));
            AppendPropertyValue(record->Values, UString(u"EndDate"), value);
        }
        View().updateContainer(UString(path), UString(), changes);
    }

    // The titles the calendar holds in path, sorted.
    static std::vector<std::string> Titles(const char16_t* path) {
        TwPropertyNameList names;
        names.Append()->PropertyName = UString(u"Title");
        TwPropertySetUpdateList found;
        View().query(found, UString(path), UString(), TwPropertySetQuery(), names);
        std::vector<std::string> titles;
        for (uint16_t i = 0; i < found.Count(); ++i) {
            // Declared inside the loop, so a record without a title adds an empty string, not the
            // title before it, and the size of the result stays the number of records.
            UString title;
            if (const TwValueHolder* held = FindPropertyValueByName(found.At(i)->Values, UString(u"Title")))
                (void)ExtractUString(*held, title);
            titles.push_back(Narrow(title));
        }
        std::sort(titles.begin(), titles.end());
        return titles;
    }
    // Waits a while for the queued writes of the local calendar.
    static std::vector<std::string> TitlesOnceThereAre(const char16_t* path, size_t count) {
        std::vector<std::string> titles = Titles(path);
        // At most 100 rounds of 20 ms, about two seconds. When the count is never reached the last
        // titles read are returned, so the caller has to check them.
        for (int i = 0; i < 100 && titles.size() != count; ++i) {
            RunFor(20);
            titles = Titles(path);
        }
        return titles;
    }

    // A schedule window over the default environment, its task filter
    // showing titles holding "milk", which has just had the focus.
    void OpenFocusedWindow() {
        TwOptions& options = TwClientSession::Get().GetOptions();
        TwEnvironmentOptions* environment = nullptr;
        for (uint16_t i = 0; i < options.Environments.Count(); ++i) {
            if (options.Environments.At(i)->Uid == options.DefaultEnvironmentUid) environment = options.Environments.At(i);
        }
        ASSERT_NE(environment, nullptr);
        environment->RunningOptions.TaskFilterOptions.Title = UString(u"milk");
        root_ = std::make_unique<frame_test::FakeRoot>(*environment, nullptr);
        gui::Event focus;
        focus.kind = gui::EventKind::kFocusIn;
        focus.source = root_->GetWindow();
        (void)root_->Notify(focus);
        ASSERT_EQ(TwLastFocusedWindow::Get(), root_.get());
    }

    std::pair<bool, std::string> savedHome_;
    std::unique_ptr<frame_test::FakeRoot> root_;
};

// Two of the three tasks hold "milk", so the question must say 2. The event holds it too, and has
// to survive because false picks the tasks.
TEST_F(TwDeleteFilterMacrosTest, TheTasksCommandDeletesOnlyWhatTheFilterShowsAfterOneQuestion) {
    Add(kTasks, u"t1", u"Buy milk");
    Add(kTasks, u"t2", u"Call Bob");
    Add(kTasks, u"t3", u"Oat milk for the office");
    Add(kEvents, u"e1", u"milk tasting");
    ASSERT_EQ(TitlesOnceThereAre(kTasks, 3).size(), 3u);
    OpenFocusedWindow();

    // Refused: nothing goes.
    gui::test::AnswerMessageBox(gui::kAnswerNo);
    RunDeleteFilterMacro(false);
    auto boxes = gui::test::TakeMessageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].resId, TwDeleteFilterMacros::kDeleteTasksQuestion);
    EXPECT_NE(boxes[0].text.find("tasks the current filter shows (2)"), std::string::npos) << boxes[0].text;
    // Gives a removal queued by mistake time to reach the calendar. Polling for three titles would
    // return at once and prove nothing.
    RunFor(100);
    EXPECT_EQ(Titles(kTasks).size(), 3u);

    gui::test::AnswerMessageBox(gui::kAnswerYes);
    RunDeleteFilterMacro(false);
    boxes = gui::test::TakeMessageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].resId, TwDeleteFilterMacros::kDeleteTasksQuestion);
    EXPECT_EQ(TitlesOnceThereAre(kTasks, 1), std::vector<std::string>{"Call Bob"});
    EXPECT_EQ(Titles(kEvents), std::vector<std::string>{"milk tasting"});

    // Nothing left to show: told, not asked.
    EXPECT_EQ(TwDeleteFilterMacros::Run(false), 0u);
    boxes = gui::test::TakeMessageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    // "Call Bob" is still stored but does not pass the filter: the text depends on what is shown,
    // not on what the calendar holds.
    EXPECT_EQ(boxes[0].resId, TwDeleteFilterMacros::kNothingShownText);
}

// Covers both ways of having no window: none recorded, and one recorded and then destroyed. No
// answer is prepared, since both boxes only tell.
TEST_F(TwDeleteFilterMacrosTest, WithoutAFocusedWindowNothingIsDeletedAndTheUserIsTold) {
    Add(kTasks, u"t1", u"Buy milk");
    ASSERT_EQ(TitlesOnceThereAre(kTasks, 1).size(), 1u);
    TwLastFocusedWindow::Clear();
    EXPECT_EQ(TwDeleteFilterMacros::Run(false), 0u);
    // A window that closed is no window either.
    OpenFocusedWindow();
    // The destroyed window has to leave TwLastFocusedWindow by itself; a pointer kept there would
    // dangle when the macro looks it up.
    root_.reset();
    EXPECT_EQ(TwDeleteFilterMacros::Run(false), 0u);
    const auto boxes = gui::test::TakeMessageBoxLog();
    ASSERT_EQ(boxes.size(), 2u);
    for (const auto& box : boxes) {
        EXPECT_EQ(box.resId, TwDeleteFilterMacros::kNoCalendarText);
        EXPECT_NE(box.text.find("No schedule window is open."), std::string::npos) << box.text;
    }
    RunFor(50);
    EXPECT_EQ(Titles(kTasks), std::vector<std::string>{"Buy milk"});
}

// Calls DeleteRows on the fake cursor, so no window or calendar takes part. The order c, b, a
// shows a walk from the last row: c goes at 4, x2 is refused at 3, b goes at 2, x1 is refused at 1
// and a goes at 0. Walking forward would miss rows, as removing a at 0 puts x1 in its place.
TEST_F(TwDeleteFilterMacrosTest, RefusedRowsAreCountedAndShownTheOthersDeleted) {
    const binding::Reference<FakeCursor> cursor = tools::Make<FakeCursor>(std::vector<std::string>{"a", "x1", "b", "x2", "c"});
    gui::test::AnswerMessageBox(gui::kAnswerYes);
    EXPECT_EQ(TwDeleteFilterMacros::DeleteRows(*cursor, true), 3u);
    EXPECT_EQ(cursor->deleted, (std::vector<std::string>{"c", "b", "a"}));
    const auto boxes = gui::test::TakeMessageBoxLog();
    // One box asks and one reports; the two refusals share the second. The question counts all 5
    // rows, as a refusal is known only once it is tried, while the result counts the 3 removed.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].resId, TwDeleteFilterMacros::kDeleteEventsQuestion);
    EXPECT_NE(boxes[0].text.find("events the current filter shows (5)"), std::string::npos) << boxes[0].text;
    EXPECT_EQ(boxes[1].resId, TwDeleteFilterMacros::kRefusedText);
    EXPECT_NE(boxes[1].text.find("not deleted: 2."), std::string::npos) << boxes[1].text;
    EXPECT_NE(boxes[1].text.find("not yours"), std::string::npos) << boxes[1].text;
}

}  // namespace
