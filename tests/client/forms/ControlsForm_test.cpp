// The test form of every control kind (picture/controls.txt, compiled into
// a resource file of its own): each control is drawn inside the place the
// layout gave it, and the drop-down list above the group box shows its
// choice in one line without reaching over the box.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "client/forms/FmxGroupBoxControl.h"
#include "client/forms/TwFormDialog.h"
#include "core/values/TwLibraryServices.h"
#include "platform/gui/application.h"
#include "platform/gui/image.h"
#include "platform/gui/list_box.h"
#include "platform/tools/resource_manager.h"
#include "tests/client/forms/form_test_support.h"

namespace {

using namespace form_test;

constexpr uint16_t kControlsForm = 1;

struct Box {
    int32_t x = 0, y = 0, width = 0, height = 0;
    bool Holds(const Box& b) const {
        return b.x >= x && b.y >= y && b.x + b.width <= x + width && b.y + b.height <= y + height;
    }
    bool Meets(const Box& b) const {
        return b.x < x + width && x < b.x + b.width && b.y < y + height && y < b.y + b.height;
    }
};

std::string Name(const FmxControl& control) {
    return binding::Narrow(control.GetClassName()) + " " + binding::Narrow(control.GetName());
}

// Where window lies in root's pixels.
Box InRoot(const gui::Window& window, const gui::Window& root) {
    Box box{0, 0, window.GetSize().width, window.GetSize().height};
    for (gui::Window w = window; !w.IsEmpty() && !(w == root); w = w.GetParent()) {
        box.x += w.GetPos().x;
        box.y += w.GetPos().y;
    }
    return box;
}

class ControlsFormTest : public LeafTest {
protected:
    // A manager of the test's own: the process-wide one stays the build's,
    // which later cases of the program (the login form) read.
    static void SetUpTestSuite() {
        LeafTest::SetUpTestSuite();
        tools::SetResourceFolder(TW_CONTROLS_RES_DIR);
        resources_ = tools::ResourceManager::Create(kTwResourceFileName, kTwResourceLanguage);
        tools::SetResourceFolder("");
    }
    static void TearDownTestSuite() { resources_.reset(); }
    void SetUp() override {
        ASSERT_NE(resources_, nullptr) << "the controls test form is not built";
        (void)gui::test::TakeDialogLog();
    }
    static TwResId ControlsForm() {
        TwResId id(kControlsForm);
        id.manager = resources_.get();
        return id;
    }
    static inline std::unique_ptr<tools::ResourceManager> resources_;

    // Runs the form with "Appointment" chosen in "Kind" and hands it to
    // inspect while it is up (drawn as the user sees it), then cancels it.
    static void WhileUp(const std::function<void(TwFormDialog&)>& inspect) {
        TwFormDialog dialog(gui::Window(), ControlsForm(), nullptr);
        ASSERT_TRUE(dialog.IsSound());
        gui::test::ScriptDialog({"Title=Budget review", "Kind=Appointment", "!Wait"});
        std::function<void(uint32_t)> look = [&](uint32_t) {
            FmxControl* kind = dialog.GetControlList().Find(u"Kind", nullptr);
            if (kind == nullptr || gui::ListBox::From(kind->PeekWindow()).GetSelectEntry() != "Appointment") {
                ASSERT_NE(gui::Application::PostUserEvent(look), 0u);  // the script has not run yet
                return;
            }
            inspect(dialog);
            dialog.HandleControl(u"!Cancel");
        };
        ASSERT_NE(gui::Application::PostUserEvent(look), 0u);
        EXPECT_EQ(dialog.Execute(), 0);
    }
};

TEST_F(ControlsFormTest, EveryControlIsDrawnInsideItsPlace) {
    std::set<std::string> kinds;
    int checked = 0;
    WhileUp([&](TwFormDialog& dialog) {
        const FmxControlList& list = dialog.GetControlList();
        for (size_t i = 0; i < list.GetCount(); ++i) {
            FmxControl& control = *list.Get(i);
            kinds.insert(binding::Narrow(control.GetClassName()));
            const gui::Window window = control.PeekWindow();
            if (window.IsEmpty() || !window.IsVisible()) continue;  // a page not shown is not drawn
            SCOPED_TRACE(Name(control));
            Box placed{control.GetPlacedPos(false), control.GetPlacedPos(true), control.GetPlacedSize(false),
                       control.GetPlacedSize(true)};
            if (control.IsKindOf(FmxTypeTag::kGroupBox)) {
                // Its frame rises into the cell's top margin to hold the caption.
                placed.y -= FmxGroupBoxControl::kFrameRise;
                placed.height += FmxGroupBoxControl::kFrameRise;
            }
            const Box drawn{window.GetPos().x, window.GetPos().y, window.GetSize().width, window.GetSize().height};
            EXPECT_TRUE(placed.Holds(drawn)) << "placed " << placed.x << "," << placed.y << " " << placed.width
                                             << "x" << placed.height << ", drawn " << drawn.x << "," << drawn.y
                                             << " " << drawn.width << "x" << drawn.height;
            ++checked;
        }
    });
    EXPECT_GT(checked, 30);
    for (const char* kind : {"FmxFixedTextControl", "FmxEditControl", "FmxListBoxControl", "FmxGroupBoxControl",
                             "FmxDateControl", "FmxTimeControl", "FmxNumericControl", "FmxComboBoxControl",
                             "FmxEditEngineControl", "FmxCheckBoxControl", "FmxRadioButtonControl",
                             "FmxFixedLineControl", "FmxTabControl", "FmxHTabControl", "FmxFixedImageControl",
                             "FmxGenericControl", "FmxImageButtonControl", "FmxPushButtonControl"}) {
        EXPECT_EQ(kinds.count(kind), 1u) << kind;
    }
}

TEST_F(ControlsFormTest, TheDropDownListShowsItsChoiceInOneLineAboveTheGroupBox) {
    WhileUp([](TwFormDialog& dialog) {
        const gui::Window root = dialog.GetWindow();
        FmxControl* kind = dialog.GetControlList().Find(u"Kind", nullptr);
        FmxControl* group = nullptr;
        for (size_t i = 0; i < dialog.GetControlList().GetCount(); ++i) {
            FmxControl* c = dialog.GetControlList().Get(i);
            if (c->IsKindOf(FmxTypeTag::kGroupBox)) group = c;
        }
        ASSERT_NE(group, nullptr);
        const Box list = InRoot(kind->PeekWindow(), root);
        const Box box = InRoot(group->PeekWindow(), root);
        EXPECT_LE(list.height, FmxControlControl::Units(true, 12)) << "one line";
        EXPECT_FALSE(list.Meets(box)) << "the group box is not covered";
        EXPECT_LT(list.y, box.y);

        // The chosen text shows: dark pixels of its letters in the field's left half.
        const std::string png = (std::filesystem::temp_directory_path() /
                                 ("tw_controls_" + std::to_string(::getpid()) + ".png"))
                                    .string();
        ASSERT_TRUE(gui::test::Grab(root, png));
        std::ifstream in(png, std::ios::binary);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        std::filesystem::remove(png);
        const gui::Image picture = gui::Image::FromPng(bytes);
        int dark = 0;
        for (int32_t y = list.y + 2; y < list.y + list.height - 2; ++y) {
            for (int32_t x = list.x + 4; x < list.x + list.width / 2; ++x) {
                const uint32_t pixel = picture.GetPixel({x, y});
                const uint32_t sum = ((pixel >> 16) & 0xFF) + ((pixel >> 8) & 0xFF) + (pixel & 0xFF);
                if (sum < 3 * 80) ++dark;
            }
        }
        EXPECT_GT(dark, 20) << "no text drawn in the drop-down field";
    });
}

}  // namespace
