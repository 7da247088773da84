// The free/busy view against a real twserver on 127.0.0.1 with the users ann
// and bob: the form's view is ann's, bob's row reads his busy ranges through
// it and his work time through the configured server's own login; two
// configured servers on one host and port are tried from the later; a
// participant of a server that is not a peer shows nothing and holds no
// search up; a user typed by her login gets her row.
#include <gtest/gtest.h>

#include "busy_view_remote_support.h"
#include "client/itemforms/FindParticipantUserUid.h"
#include "client/session/TwParticipantDirectory.h"
#include "platform/gui/image.h"
#include "platform/gui/settings.h"

namespace busy_view_test {
namespace {

TEST_F(TwBusyViewRemoteTest, BobsRowShowsHisRangesAndWorkTime) {
    AddBobEvent(u"dentist", At(kMonday, 11), At(kMonday, 12));
    GiveBobWorkTime();
    const TwCalendarServerPath& ann = Configure(u"s1", u"127.0.0.1", u"ann", u"ann-secret");
    const LocalDataViewRef form = ViewOf(ann);
    ASSERT_NE(form.object, nullptr);
    OpenView(form);
    const UString bob = UrlOf(u"bob", server_->Port());
    AddParticipant(&bob, u"bob");
    ASSERT_TRUE(RunUntil([this] { return view_->AllRowsLoaded(); }));
    const TwBusyViewRow& row = view_->GetRow(0);
    ASSERT_TRUE(row.GetBusyRanges().IsValid());
    ASSERT_EQ(row.GetBusyRanges().GetRanges().Count(), 1u);
    EXPECT_EQ(row.GetBusyRanges().GetRanges()[0]->StartDate, At(kMonday, 11));
    EXPECT_EQ(view_->GetCombinedRanges().Count(), 1u);
    ASSERT_NE(row.GetWorkTimes().GetQuery(), nullptr);
    ASSERT_TRUE(RunUntil([&row] { return !row.GetWorkTimes().GetTimeModifiers().empty(); }));
    ASSERT_EQ(row.GetWorkTimes().GetTimeModifiers().size(), 1u);
    EXPECT_EQ(row.GetWorkTimes().GetTimeModifiers()[0].StartTime, Time(10, 0));

    // The work time is marked on every shown day, outside it the row's base.
    gui::Image image(view_->GetWindow().GetOutputSize());
    {
        gui::OutputDevice device(image);
        view_->OnPaint(device, gui::Rect::FromPosSize({0, 0}, view_->GetWindow().GetOutputSize()));
    }
    const TwBusyViewAxis& axis = view_->GetAxis();
    const gui::StyleSettings style = gui::Settings::GetStyle();
    const int32_t y = axis.RowTop(0) + 2;
    for (int32_t day = 0; day < 2; ++day) {
        SCOPED_TRACE(day);
        const int32_t x = axis.XFromDateTime(At(kMonday + day, 13), true);
        EXPECT_EQ(image.GetPixel({x, y}) & 0xFFFFFF, style.light & 0xFFFFFF);
        const int32_t evening = axis.XFromDateTime(At(kMonday + day, 19), true);
        EXPECT_EQ(image.GetPixel({evening, y}) & 0xFFFFFF, style.face & 0xFFFFFF);
    }
    EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());
}

TEST_F(TwBusyViewRemoteTest, TheLaterOfTwoServersOnOneHostAndPortIsTried) {
    const TwCalendarServerPath& ann = Configure(u"s1", u"127.0.0.1", u"ann", u"ann-secret");
    const TwCalendarServerPath& bob = Configure(u"s2", u"127.0.0.1", u"bob", u"bob-secret");
    UString uid;
    TwClientDataView::DataViewRef found;
    ASSERT_TRUE(FindParticipantUserUid(UrlOf(u"bob", server_->Port()), uid, found));
    EXPECT_EQ(uid, UString(u"b"));
    EXPECT_EQ(found.get(), TwClientDataView::DataViewRef(ViewOf(bob).object).get());
    EXPECT_NE(found.get(), TwClientDataView::DataViewRef(ViewOf(ann).object).get());
    // Another port, another scheme, an unknown login: not found.
    const std::string other = test_support::FreePort();
    EXPECT_FALSE(FindParticipantUserUid(UrlOf(u"bob", other), uid, found));
    EXPECT_FALSE(FindParticipantUserUid(UString(u"mailto:bob@example.org"), uid, found));
    EXPECT_FALSE(FindParticipantUserUid(UrlOf(u"carol", server_->Port()), uid, found));
}

TEST_F(TwBusyViewRemoteTest, AParticipantOfAnotherServerHoldsNoSearchUp) {
    const TwCalendarServerPath& ann = Configure(u"s1", u"127.0.0.1", u"ann", u"ann-secret");
    const LocalDataViewRef form = ViewOf(ann);
    ASSERT_NE(form.object, nullptr);
    OpenView(form);
    const UString carol = UrlOf(u"carol", test_support::FreePort());
    AddParticipant(&carol, u"carol");
    ASSERT_TRUE(RunUntil([this] { return view_->AllRowsLoaded(); }));
    EXPECT_FALSE(view_->GetRow(0).GetBusyRanges().IsValid());
    EXPECT_EQ(view_->GetRow(0).GetWorkTimes().GetQuery(), nullptr);

    view_->SetRange(At(kMonday + 34, 20), At(kMonday + 34, 21), false);
    view_->SearchFreeSlot(TwBusyView::Direction::kRight);
    EXPECT_EQ(view_->GetSearchState(), TwBusyView::kIdle);
    EXPECT_EQ(view_->GetAxis().firstShownDate, kMonday + 35);
    EXPECT_EQ(view_->GetItemStart(), At(kMonday + 35, 9));
}

// ann is "Ann Lee" to others; bob types her login, and her row shows her
// busy range.
TEST_F(TwBusyViewRemoteTest, AUserTypedByHerLoginGetsHerRow) {
    const TwCalendarServerPath annPath = Configure(u"ann-writes", u"127.0.0.1", u"ann", u"ann-secret");
    {
        const LocalDataViewRef ann = ViewOf(annPath);
        ASSERT_NE(ann.object, nullptr);
        TwEvent event;
        event.Uid = UString(u"standup");
        event.Title = UString(u"Standup");
        event.StartDate = At(kMonday, 9);
        event.EndDate = At(kMonday, 10);
        event.BusyType = TwBusyType::kBusy;
        InsertContainerItem(*ann.object, UString(u"Client.Rights.Events"), UString(u"a"), event,
                            {u"Uid", u"Title", u"StartDate", u"EndDate", u"BusyType"});
    }
    TwClientSession::Get().GetOptions().RemoveCalendarServer(annPath.Uid);
    const TwCalendarServerPath& bob = Configure(u"s1", u"127.0.0.1", u"bob", u"bob-secret");
    const LocalDataViewRef form = ViewOf(bob);
    ASSERT_NE(form.object, nullptr);
    OpenView(form);

    TwParticipantDirectory directory;
    directory.SetDataView(binding::Reference<LocalDataView>(form.object));
    directory.LoadResources();
    TwParticipant participant;
    std::string reason;
    ASSERT_TRUE(directory.MakeParticipant(UString(u"ann"), participant, reason)) << reason;
    ASSERT_TRUE(participant.ResourceUid.IsSet()) << "ann was not resolved";
    TwPropertyNameList names;
    names.Append()->PropertyName = UString(u"Name");
    names.Append()->PropertyName = UString(u"ResourceUid");
    model_.InsertRow(participant, names);
    ASSERT_TRUE(RunUntil([this] { return view_->AllRowsLoaded(); }));
    const TwBusyViewRow& row = view_->GetRow(0);
    ASSERT_TRUE(row.GetBusyRanges().IsValid());
    ASSERT_EQ(row.GetBusyRanges().GetRanges().Count(), 1u);
    EXPECT_EQ(row.GetBusyRanges().GetRanges()[0]->StartDate, At(kMonday, 9));
}

}  // namespace
}  // namespace busy_view_test
