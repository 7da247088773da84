// Buttons and static controls: the standard push buttons and their names,
// wrapping fixed texts, separator lines and generic places.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/forms/FmxFixedImageControl.h"
#include "client/forms/FmxFixedLineControl.h"
#include "client/forms/FmxFixedTextControl.h"
#include "client/forms/FmxGenericControl.h"
#include "client/forms/FmxImageButtonControl.h"
#include "client/forms/FmxLogicToPixel.h"
#include "client/forms/FmxPushButtonControl.h"
#include "client/forms/TwFormDialog.h"
#include "platform/gui/image.h"
#include "platform/gui/output_device.h"
#include "tests/client/forms/form_test_support.h"

namespace {

using namespace form_test;

// Leaf records are written as hex, built into a page or dialog, and the resulting controls are
// looked up by name and checked for kind, size and behavior. Leaf joins the two parts a leaf
// record needs: the control part with the name, then the members of its own type, keyed by mask
// bit. PageHarness turns such records into live controls, while the dialog tests run a whole form
// with scripted button presses. Those presses and the dialog log are state shared between tests,
// so the fixture empties the log before each one. Expected sizes are computed from the device or
// the unit conversion, since they depend on the font.
std::string Leaf(uint16_t type, std::string_view name, const std::map<uint16_t, std::string>& own = {},
                 std::map<uint16_t, std::string> control = {}) {
    return Hex(Record(type, Named(name, std::move(control)) + Part(own)));
}

class FmxStaticControlsTest : public LeafTest {
protected:
    // The log outlives a test, and one test below reads its front entry; entries left by an
    // earlier dialog would be taken for its own.
    void SetUp() override { (void)gui::test::TakeDialogLog(); }
};

// Bit 0x0008 makes an OK button and 0x0010 a help button; 0x0004 together with 0x0008 gives
// Cancel, so 0x0004 goes first. A name in the record replaces the standard name but not the kind:
// "!Save" is still an OK button.
TEST_F(FmxStaticControlsTest, StandardButtonsGetTheirNames) {
    struct Case {
        std::map<uint16_t, std::string> flags;
        const char* name;  // given in the record, or ""
        const char* expected;
        gui::WindowKind kind;
    };
    const Case cases[] = {
        {{{0x0008, Word(1)}}, "", "!Ok", gui::WindowKind::kOkButton},
        {{{0x0004, Word(1)}, {0x0008, Word(1)}}, "", "!Cancel", gui::WindowKind::kCancelButton},
        {{{0x0010, Word(1)}}, "", "!Help", gui::WindowKind::kHelpButton},
        {{{0x0008, Word(1)}}, "!Save", "!Save", gui::WindowKind::kOkButton},
        {{}, "!Other", "!Other", gui::WindowKind::kPushButton},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        PageHarness page({Leaf(413, c.name, c.flags)}, nullptr);
        // Looking the button up by the expected name is the name check itself: a button called
        // anything else is not found.
        FmxControl* button = page.Find(c.expected);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->PeekWindow().GetKind(), c.kind);
        // The three standard kinds do without a help id; only the plain push button asks for one.
        EXPECT_EQ(button->WantsHelpId(), c.kind == gui::WindowKind::kPushButton);
    }
}

// A dialog that records the names its buttons report.
class HearingDialog : public TwFormDialog {
public:
    using TwFormDialog::TwFormDialog;
    // The name is noted before the base class acts on it, so the order heard is the order pressed,
    // whatever the base does with the dialog.
    void HandleControl(const binding::UString& name) override {
        heard.push_back(name.ToBytes(binding::UString::kCharsetUtf8));
        TwFormDialog::HandleControl(name);
    }
    std::vector<std::string> heard;
};

TEST_F(FmxStaticControlsTest, OkButtonEndsTheDialogThroughItsName) {
    const std::vector<uint8_t> form = TopWindow("Buttons", Column({OkButton(), CancelButton()}));
    // The scope makes the form's bytes readable under the id that IdOf gives, so it has to stand
    // before the dialog is built from that id.
    const FmxRecordReader::BytesScope scope(form);
    HearingDialog dialog(gui::Window(), IdOf(form), nullptr);
    // A script serves the Execute that follows it. The same dialog runs twice, with 1 for OK and 0
    // for Cancel, and heard collects the names from both runs.
    gui::test::ScriptDialog({"!Ok"});
    EXPECT_EQ(dialog.Execute(), 1);
    gui::test::ScriptDialog({"!Cancel"});
    EXPECT_EQ(dialog.Execute(), 0);
    EXPECT_EQ(dialog.heard, (std::vector<std::string>{"!Ok", "!Cancel"}));
}

// The dialog ends by the name it hears, not by the kind of button pressed. "!Save" is not a name
// it ends on, so the press is reported and the dialog stays as it was.
TEST_F(FmxStaticControlsTest, NamedOkButtonReportsItsNameAndLeavesTheDialogOpen) {
    const std::string save = Leaf(413, "!Save", {{0x0008, Word(1)}});
    const std::vector<uint8_t> form = TopWindow("Buttons", Column({save, CancelButton()}));
    const FmxRecordReader::BytesScope scope(form);
    HearingDialog dialog(gui::Window(), IdOf(form), nullptr);
    gui::test::ScriptDialog({"!Ok"});  // presses the OK button, which is "!Save"
    EXPECT_EQ(dialog.Execute(), 0);
    EXPECT_EQ(dialog.heard, (std::vector<std::string>{"!Save"}));
    // Cancel gives 0 as well, so the result of Execute alone cannot tell the two apart; the log
    // entry can.
    const auto log = gui::test::TakeDialogLog();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front().outcome, "left open");
}

// Bit 0x0001 carries the text, and 0x0002 with the value 1 turns on wrapping. Wrapping needs a
// width before it can give a height, so each text is placed first and then set.
TEST_F(FmxStaticControlsTest, MultiLineFixedTextWrapsAtItsWidth) {
    PageHarness page({Leaf(401, "Label", {{0x0001, Text("Wonderful Weather")}, {0x0002, Word(1)}}),
                      Leaf(401, "Feed", {{0x0001, Text("Wonderful\nWeather")}, {0x0002, Word(1)}}),
                      Leaf(401, "Short", {{0x0001, Text("Wonderful Weather")}})},
                     nullptr);
    FmxControl* label = page.Find("Label");
    gui::OutputDevice device(label->PeekWindow());
    const int32_t line = device.GetTextSize("t").height;
    // The blank belongs to the measured width, and two pixels are added below, so "Wonderful "
    // fits whole while "Weather" has to go to a second line.
    const int32_t first = device.GetTextSize("Wonderful ").width;
    FmxValueBinding none;
    // The page measured it at its own width; a new text is measured again.
    label->SetPosSize(false, 0, first + 2);  // the first word fits, not both
    label->SetValue(none, UStr("Wonderful Weather"));
    EXPECT_EQ(label->GetMinSize(true), 2 * line);
    // A wrapping text asks for no width of its own, as it can always become taller instead.
    EXPECT_EQ(label->GetMinSize(false), 0);

    FmxControl* feed = page.Find("Feed");
    feed->SetPosSize(false, 0, 1000);  // both fit; the line feed adds a line
    feed->SetValue(none, UStr("Wonderful\nWeather"));
    EXPECT_EQ(feed->GetMinSize(true), 2 * line);

    // Without the wrapping bit the text is held on one line: its minimum width is the measured
    // text and one pixel more, and its height is limited to 10 units.
    FmxControl* single = page.Find("Short");
    EXPECT_EQ(single->GetMinSize(false), device.GetTextSize("Wonderful Weather").width + 1);
    EXPECT_EQ(single->GetMaxSize(true), FmxLogicToPixel({0, 10}).y);

    // Still at the narrow width, the shorter text goes back to one line; the height follows the
    // current text and does not stay at its largest.
    label->SetValue(none, UStr("Wonderful"));
    EXPECT_EQ(label->GetMinSize(true), line);
}

// An empty text still counts as one line, and two line feeds make three. The great width keeps
// blanks from breaking lines, so only the feeds count until the last case.
TEST_F(FmxStaticControlsTest, CountLinesFollowsBlanksAndLineFeeds) {
    PageHarness page({Leaf(401, "L", {{0x0001, Text("x")}})}, nullptr);
    gui::OutputDevice device(page.Find("L")->PeekWindow());
    const int32_t wide = 10000;
    EXPECT_EQ(FmxFixedTextControl::CountLines(device, "", wide), 1);
    EXPECT_EQ(FmxFixedTextControl::CountLines(device, "a b", wide), 1);
    EXPECT_EQ(FmxFixedTextControl::CountLines(device, "a\nb\nc", wide), 3);
    EXPECT_EQ(FmxFixedTextControl::CountLines(device, "aaaa", 0), 1);  // nothing fits: one line, no loop
}

// Bit 0x0001 with the value 1 stands the line upright; without it the line lies flat. Equal
// minimum and maximum fix the upright line's thickness, while its length stays free. For the flat
// line the width is the length, so no maximum is set there.
TEST_F(FmxStaticControlsTest, FixedLineIsSixUnitsAcross) {
    PageHarness page({Leaf(425, "V", {{0x0001, Word(1)}}), Leaf(425, "H")}, nullptr);
    FmxControl* vertical = page.Find("V");
    EXPECT_EQ(vertical->GetMinSize(false), FmxLogicToPixel({6, 0}).x);
    EXPECT_EQ(vertical->GetMaxSize(false), FmxLogicToPixel({6, 0}).x);
    EXPECT_EQ(vertical->GetMaxSize(true), FmxControl::kUnset);
    EXPECT_EQ(vertical->PeekWindow().GetStyle() & gui::kStyleVertical, gui::kStyleVertical);
    EXPECT_EQ(page.Find("H")->GetMaxSize(false), FmxControl::kUnset);
    EXPECT_FALSE(vertical->WantsHelpId());
}

TEST_F(FmxStaticControlsTest, GenericControlAsksForHundredPixelsAndNeedsACreator) {
    PageHarness page({Leaf(428, "Place")}, nullptr);
    auto* place = static_cast<FmxGenericControl*>(page.Find("Place"));
    EXPECT_EQ(place->GetPrefSize(false), 100);
    EXPECT_EQ(place->GetPrefSize(true), 100);
    EXPECT_EQ(place->GetMinSize(false), 0);
    EXPECT_TRUE(place->PeekWindow().IsEmpty());  // no creator: no window
    // The creator gets the parent window and the number passed behind it, 0 here. PeekWindow only
    // looks at what is there, while GetWindow(true) makes the window at that moment, so a creator
    // may be set after the page was built.
    place->SetWindowCreator(
        [](const gui::Window& parent, uintptr_t) { return gui::Window::Create(gui::WindowKind::kChild, parent, 0); },
        0);
    EXPECT_FALSE(place->GetWindow(true).IsEmpty());
}

// An image button is at least 14 units high and at least as wide as high;
// a fixed image is as large as its image. Neither grows.
TEST_F(FmxStaticControlsTest, ImagesSizeImageButtonsAndFixedImages) {
    constexpr uint16_t kSmallImage = 265;  // 9 x 9 pixels
    constexpr uint16_t kLargeImage = 96;   // 32 x 32 pixels
    PageHarness page({Leaf(432, "SmallButton", {{0x0001, Word(kSmallImage)}}),
                      Leaf(432, "LargeButton", {{0x0001, Word(kLargeImage)}}),
                      Leaf(430, "SmallImage", {{0x0001, Word(kSmallImage)}}),
                      Leaf(430, "LargeImage", {{0x0001, Word(kLargeImage)}})},
                     nullptr);
    // The 14 units depend on the font, so the pixels are computed. They must lie between 9 and 32,
    // or the two images would not show both rules: the small one raised to the button's least
    // size, the large one setting the size itself.
    const int32_t button = FmxControlControl::Units(true, 14);
    ASSERT_GT(button, 9);
    ASSERT_LT(button, 32);
    struct Case {
        const char* name;
        int32_t image;  // its width and height
        int32_t width, height;
    };
    const Case cases[] = {
        {"SmallButton", 9, button, button},
        {"LargeButton", 32, 32, 32},
        {"SmallImage", 9, 9, 9},
        {"LargeImage", 32, 32, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FmxControl* control = page.Find(c.name);
        ASSERT_NE(control, nullptr);
        // The window's image keeps its own size; only the control around the small one is made
        // larger.
        EXPECT_EQ(control->PeekWindow().GetImage().GetSize().width, c.image);
        EXPECT_EQ(control->PeekWindow().GetImage().GetSize().height, c.image);
        // Minimum, preferred and maximum agree in both directions, which is what keeps a container
        // from stretching or squeezing the control.
        for (const bool vertical : {false, true}) {
            const int32_t expected = vertical ? c.height : c.width;
            EXPECT_EQ(control->GetMinSize(vertical), expected) << vertical;
            EXPECT_EQ(control->GetPrefSize(vertical), expected) << vertical;
            EXPECT_EQ(control->GetMaxSize(vertical), expected) << vertical;
        }
    }
}

// Controls a container makes for itself, without a record, keep the
// defaults a record would start from.
TEST_F(FmxStaticControlsTest, ControlsWithoutARecordKeepTheirDefaults) {
    // The list stands before the controls, so it is destroyed after them. Each control enters
    // itself when it is built, which gives the count of three at the end.
    FmxControlList list;
    FmxGenericControl place(nullptr, list);
    EXPECT_EQ(place.GetPrefSize(false), FmxGenericControl::kDefaultPixels);
    EXPECT_EQ(place.GetPrefSize(true), FmxGenericControl::kDefaultPixels);
    EXPECT_EQ(place.GetMinSize(true), 0);
    FmxFixedImageControl image(nullptr, list);
    EXPECT_EQ(image.GetImageId(), 0);
    EXPECT_EQ(image.GetTypeId(), FmxTypeTag::kFixedImage);
    FmxImageButtonControl button(nullptr, list);
    EXPECT_EQ(button.GetTypeId(), FmxTypeTag::kImageButton);
    EXPECT_EQ(list.GetCount(), 3u);
}

}  // namespace
