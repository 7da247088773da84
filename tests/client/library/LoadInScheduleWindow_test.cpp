// The library's component loader tells the user of an address it cannot
// open, once the call has returned.
#include "client/library/LoadInScheduleWindow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "library_test_support.h"
#include "tests/platform/gui/gui_loop.h"

namespace {

class LoadInScheduleWindowTest : public library_test::LibraryTest {};

TEST_F(LoadInScheduleWindowTest, AnAddressNothingOpensIsToldWithTheAddressAndWhyAfterTheCall) {
    (void)gui::test::TakeMessageBoxLog();
    LoadInScheduleWindow(binding::UString(u".component:elsewhere/thing"), binding::UString(u"_blank"), 0, {});
    EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());
    test_support::RunGuiFor(10);
    const std::vector<gui::test::MessageBoxRecord> boxes = gui::test::TakeMessageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, ".component:elsewhere/thing cannot be opened: no part of the schedule opens such an address.");
}

}  // namespace
