// Draws the free/busy view for docs/screens against a scratch twserver:
// bob with ranges of every busy type and his work time, a participant
// without a calendar (hatched), carol with a few ranges, and the item's band
// with its markers and labels: busy_view_grab OUT.png. Offscreen, at the
// tests' font.
#include <gtest/gtest.h>

#include <string>

#include "tests/client/itemforms/busy_view_remote_support.h"
#include "platform/tools/diagnostics.h"

namespace {

std::string outPath;

using namespace busy_view_test;

class BusyViewGrab : public TwBusyViewRemoteTest {};

TEST_F(BusyViewGrab, Picture) {
    AddBobEvent(u"t", At(kMonday, 9), At(kMonday, 11), TwBusyType::kTentative);
    AddBobEvent(u"b", At(kMonday, 13), At(kMonday, 15), TwBusyType::kBusy);
    AddBobEvent(u"o", At(kMonday + 1, 12), At(kMonday + 1, 17), TwBusyType::kOutOfOffice);
    AddBobEvent(u"f", At(kMonday + 2, 9), At(kMonday + 2, 12), TwBusyType::kFree);
    AddBobEvent(u"b2", At(kMonday + 2, 14), At(kMonday + 2, 16), TwBusyType::kBusy);
    GiveBobWorkTime();
    const TwCalendarServerPath& ann = Configure(u"s1", u"127.0.0.1", u"ann", u"ann-secret");
    const LocalDataViewRef form = ViewOf(ann);
    ASSERT_NE(form.object, nullptr);
    OpenView(form);
    window_.SetPosSize(0, 0, 640, 200);
    view_->GetWindow().SetPosSize(0, 0, 640, 200);
    const UString bob = UrlOf(u"bob", server_->Port());
    const UString annUrl = UrlOf(u"ann", server_->Port());
    AddParticipant(&bob, u"bob");
    AddParticipant(nullptr, u"guest");
    AddParticipant(&annUrl, u"ann");
    ASSERT_TRUE(RunUntil([this] { return view_->AllRowsLoaded(); }));
    view_->SetRange(At(kMonday + 1, 10), At(kMonday + 1, 12), false);
    // As while the pointer is over the band.
    view_->GetStartLabel().GetWindow().Show();
    view_->GetEndLabel().GetWindow().Show();
    RunFor(50);
    ASSERT_TRUE(gui::test::Grab(window_, outPath));
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (argc != 2) {
        tools::Diagnose(tools::DiagnosticLevel::kError, "busy_view_grab", "usage: busy_view_grab OUT.png");
        return 2;
    }
    outPath = argv[1];
    return RUN_ALL_TESTS();
}
