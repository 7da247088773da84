// The day view's events: which dates load the cache again, and writing
// new and changed pieces to a local calendar.
#include "client/views/day/TwDayEventData.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "client/session/TwContainerUpdates.h"
#include "core/items/TwEvent.h"
#include "core/values/TwPropertyLists.h"
#include "core/values/TwValueHolder.h"
#include "platform/gui/application.h"
#include "platform/gui/test_hooks.h"
#include "tests/client/session/local_view_test_support.h"
#include "tests/client/views/range_cache_test_support.h"
#include "tests/core/remote/null_data_view.h"

namespace {

using binding::UString;
using tools::Date;
using tools::DateTime;
using tools::Time;

// Dates in these tests are written as offsets from this Monday, 4 May 2026: `kMonday + 6` is the
// Sunday that closes the loaded week and `kMonday + 7` is the first date outside it.
constexpr Date kMonday{20260504};

// Counts the queries and keeps the names of the last.
class CountingServer final : public remote_test::NullDataViewOf<XScheduleDataView> {
public:
    // Clearing the names first leaves only the latest query's list, while the counter runs on over
    // all queries. The count is raised before it is returned, so the first query gets id 1 and a
    // caller never sees 0.
    int32_t createQuery(const UString&, const UString&, const TwPropertySetQuery&, const TwPropertyNameList& asked,
                        const binding::Reference<XQueryListener>&) override {
        names.clear();
        for (uint16_t i = 0; i < asked.Count(); ++i) names.push_back(binding::Narrow(asked.At(i)->PropertyName));
        return ++queries;
    }
    void setReference(const binding::Reference<binding::XInterface>&) override {}
    void clearReference() override {}
    bool hasOtherView() override { return false; }
    int queries = 0;
    std::vector<std::string> names;
};

// Notices are dropped here, so a test using this listener has to look at the counters and ranges
// themselves, and has to end the loading state by hand.
class NullListener final : public TwDataViewListener {
public:
    void DataViewChanged(TwClientDataView*, TwObject*, uint32_t) override {}
};

TEST(TwDayEventData, WhichDateChangesLoadAgain) {
    gui::test::Enable();
    auto server = tools::Make<CountingServer>();
    NullListener listener;
    // The second member is null: this test gives the data no local view, only the counting server
    // through its interface.
    TwDayEventData data(LocalDataViewRef{binding::Reference<XScheduleDataView>(server.get()), nullptr}, UString(u"c"));
    std::vector<Date> week;
    for (int i = 0; i < 7; ++i) week.push_back(kMonday + i);
    data.CreateItemCache(nullptr, &listener, week);
    // The server counts queries but never delivers a result, so the loading mark stays at 1 until
    // the test resets it below.
    EXPECT_EQ(data.isLoading, 1);
    EXPECT_FALSE(data.IsDataLoaded());
    ASSERT_EQ(data.itemCache->GetRangeCount(), 1);
    EXPECT_EQ(data.itemCache->FirstLoadedDate(), kMonday);
    EXPECT_EQ(data.itemCache->LastLoadedDate(), kMonday + 6);
    EXPECT_EQ(server->queries, 1);
    // The vectors are compared element by element, so the order of the asked names is fixed here
    // as well as their set.
    EXPECT_EQ(server->names,
              (std::vector<std::string>{"Uid", "Title", "StartDate", "EndDate", "Participating", "DayEvent", "BusyType",
                                        "AccessMode", "Categories", "Reminders", "Recurrencies", "Links",
                                        "Participants"}));

    // All three dates lie in the week already asked for, and a query still goes out: a reload does
    // not depend on whether the range is covered.
    data.ReloadDates(std::vector<Date>{kMonday, kMonday + 2, kMonday + 4});
    EXPECT_EQ(server->queries, 2);
    data.isLoading = 0;  // as the loaded notice would
    // These four dates fall inside Monday to Sunday, so the held range is enough: the call returns
    // false, sends nothing and leaves the loading mark alone.
    EXPECT_FALSE(data.ChangeDates(std::vector<Date>{kMonday, kMonday + 1, kMonday + 2, kMonday + 4}));
    EXPECT_EQ(data.isLoading, 0);
    EXPECT_EQ(server->queries, 2);
    // One added date, the Monday after the loaded week, is enough to make the call return true,
    // mark the data as loading and send the third query.
    EXPECT_TRUE(data.ChangeDates(std::vector<Date>{kMonday, kMonday + 1, kMonday + 2, kMonday + 4, kMonday + 7}));
    EXPECT_EQ(data.isLoading, 1);
    EXPECT_EQ(server->queries, 3);
    data.itemCache.reset();
}

const UString kEvents(u"Recurring.Client.Rights.Events");
// The same id that SetUp registers for the user who logs in, so the data object works on that
// user's own calendar.
const UString kOwner(u"u1");

class TwDayEventDataWriteTest : public ldvtest::LocalViewTest {
protected:
    // Each step needs the one before it: the connection is built on the running server, the login
    // needs the user to exist, and the data object takes its pointers from the connected view.
    void SetUp() override {
        LocalViewTest::SetUp();
        gui::test::Enable();
        StartServer();
        AddUser(u"u1", u"one");
        link_ = std::make_shared<ldvtest::FakeConnection>(server_.get());
        local_ = Connect(link_);
        local_->login(UString(u"one"), UString());
        data_ = std::make_unique<TwDayEventData>(
            LocalDataViewRef{binding::Reference<XScheduleDataView>(local_.get()), local_.get()}, kOwner);
    }
    // Taken down in the reverse order of SetUp. The data object was built from `local_.get()`, so
    // it goes before the view, and the view before its connection; the base class comes last.
    void TearDown() override {
        data_.reset();
        local_.Clear();
        link_.reset();
        LocalViewTest::TearDown();
    }

    // The piece carries no uid. It lies within one day, from 9:00 to 10:00, and is in no cache
    // unless a test puts it there.
    static TwEventPiece Piece(const char* title) {
        TwEventPiece piece;
        piece.Title = binding::Wide(title);
        piece.StartDate = piece.EndDate = kMonday;
        piece.StartTime = Time(9, 0);
        piece.EndTime = Time(10, 0);
        return piece;
    }
    // A running total of the recorded calls, so tests take the value before a step and compare it
    // with the value after.
    int Sends() const { return static_cast<int>(link_->Last().CountOf("updateContainer")); }
    static std::vector<std::string> NamesOf(const TwPropertyValueList& values) {
        std::vector<std::string> out;
        for (uint16_t i = 0; i < values.Count(); ++i) out.push_back(binding::Narrow(values.At(i)->PropertyName));
        return out;
    }

    std::shared_ptr<ldvtest::FakeConnection> link_;
    binding::Reference<LocalDataView> local_;
    std::unique_ptr<TwDayEventData> data_;
};

TEST_F(TwDayEventDataWriteTest, NewPieceIsSentUnderAFreshUidSelectedFirst) {
    // Both marks are set by hand, as for a piece the user has just made and edited; the insert has
    // to clear both.
    data_->isNewPiece = data_->pieceChanged = 1;
    std::vector<std::string> selected;
    const int before = Sends();
    // The callback runs inside the insert, so the count it reads shows how far the store has got
    // when the selection is made.
    data_->InsertEventOfPiece(Piece("planning"), true, [&](const UString& uid) {
        EXPECT_EQ(Sends(), before);  // selected before the store
        selected.push_back(binding::Narrow(uid));
    });
    EXPECT_EQ(data_->isNewPiece, 0);
    EXPECT_EQ(data_->pieceChanged, 0);
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_FALSE(selected[0].empty());
    const TwPropertySetUpdateList& sent = link_->Last().LastChanges();
    ASSERT_EQ(sent.Count(), 1);
    EXPECT_EQ(sent.At(0)->Type, 2);
    // An object hands its named values out from the last name to the first.
    EXPECT_EQ(NamesOf(sent.At(0)->Values),
              (std::vector<std::string>{"Participants", "Links", "Categories", "Uid", "BusyType", "DayEvent", "Title",
                                        "EndDate", "StartDate"}));
    // The uid handed to the callback has to be the one stored, or the selection would point at an
    // event that does not exist.
    UString uid;
    ASSERT_TRUE(ExtractUString(*FindPropertyValueByName(sent.At(0)->Values, UString(u"Uid")), uid));
    EXPECT_EQ(binding::Narrow(uid), selected[0]);

    // A second new piece gets a uid of its own.
    data_->InsertEventOfPiece(Piece("review"), true, [&](const UString& next) {
        selected.push_back(binding::Narrow(next));
    });
    ASSERT_EQ(selected.size(), 2u);
    EXPECT_NE(selected[0], selected[1]);
}

// Without rights both calls still clear their marks: the edit is dropped, not kept for a later
// attempt.
TEST_F(TwDayEventDataWriteTest, WithoutRightsNothingIsSent) {
    data_->isNewPiece = data_->pieceChanged = 1;
    const int before = Sends();
    bool selected = false;
    data_->InsertEventOfPiece(Piece("planning"), false, [&](const UString&) { selected = true; });
    EXPECT_EQ(Sends(), before);
    EXPECT_FALSE(selected);
    EXPECT_EQ(data_->isNewPiece, 0);
    EXPECT_EQ(data_->pieceChanged, 0);
    // The insert above has cleared the mark, so it is set again; otherwise the last check would
    // hold even if the update did nothing.
    data_->pieceChanged = 1;
    data_->UpdateEventOfPiece(Piece("x"), false);
    EXPECT_EQ(Sends(), before);
    EXPECT_EQ(data_->pieceChanged, 0);
}

TEST_F(TwDayEventDataWriteTest, ChangedPieceUpdatesItsCachedEventOnly) {
    TwEvent event;
    event.Title = UString(u"first");
    event.StartDate = DateTime(kMonday, Time(9, 0));
    event.EndDate = DateTime(kMonday, Time(10, 0));
    // The event is stored before the cache is created, so the first load already finds it and the
    // listener receives exactly one piece.
    InsertContainerItem(*local_, UString(u"Client.Rights.Events"), kOwner, event);

    range_test::ViewListener listener;
    std::vector<Date> week;
    for (int i = 0; i < 7; ++i) week.push_back(kMonday + i);
    data_->CreateItemCache(nullptr, &listener, week);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Results arrive through the event loop, so it has to run until the expected entry is the last
    // in the log. The 60-second deadline keeps a lost notice from hanging the test; the check on
    // the pieces then fails and prints the log.
    gui::Application::RunUntil([&] {
        return (!listener.log.empty() && listener.log.back() == "128") || std::chrono::steady_clock::now() > deadline;
    });
    ASSERT_EQ(listener.pieces.size(), 1u) << listener.Take();
    TwEventPiece* piece = listener.pieces.begin()->second.get();
    const UString key = data_->GetEventUid(piece);
    ASSERT_FALSE(key.IsEmpty());
    // The look-up is followed both ways, from piece to uid and from uid back to the same piece
    // object, because the update depends on finding the cached event.
    EXPECT_EQ(data_->FindEventByUid(key)->FirstPiece, piece);

    // The cached piece itself is edited through its pointer, so the update receives a piece whose
    // event it can find.
    piece->Title = UString(u"moved");
    data_->pieceChanged = 1;
    data_->UpdateEventOfPiece(*piece, true);
    EXPECT_EQ(data_->pieceChanged, 0);
    const TwPropertySetUpdateList& sent = link_->Last().LastChanges();
    ASSERT_EQ(sent.Count(), 1);
    EXPECT_EQ(sent.At(0)->Type, 3);
    EXPECT_EQ(sent.At(0)->Uid, key);
    UString title;
    ASSERT_TRUE(ExtractUString(*FindPropertyValueByName(sent.At(0)->Values, UString(u"Title")), title));
    EXPECT_EQ(title, UString(u"moved"));

    // A piece the cache does not know is not written and stays changed.
    const int before = Sends();
    TwEventPiece stranger = Piece("stranger");
    data_->pieceChanged = 1;
    data_->UpdateEventOfPiece(stranger, true);
    EXPECT_EQ(Sends(), before);
    EXPECT_EQ(data_->pieceChanged, 1);
    // `listener` is local to this test, while `data_` lives on until TearDown. The cache was
    // created with that listener, so it is dropped before the listener goes out of scope.
    data_->itemCache.reset();
}

}  // namespace
