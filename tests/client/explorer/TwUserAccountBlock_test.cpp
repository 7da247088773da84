// The account block: what each kind of viewer may edit, the rights boxes
// hidden from users who are not administrators, the masked password, and
// the values going back as loaded.
#include "client/explorer/TwUserAccountBlock.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "client/forms/FmxControl.h"
#include "client/forms/TwFormDialog.h"
#include "client/session/TwHookRegistry.h"
#include "core/items/TwResource.h"
#include "platform/rc/resource_source.h"
#include "platform/tools/resource_manager.h"
#include "tests/client/explorer/explorer_test_support.h"

namespace {

using binding::UString;

// The names in the form are the contract with the tests: Page() looks up "!Account", and Hidden()
// searches the children of that table.
constexpr char kPageForm[] = R"(
form 1 FmxTopWindowControl {
    name = "!Page"
    content = FmxTableControl {
        name = "!Account"
        columns = 1
        cells = {
            FmxEditControl { name = "!Name" }
            FmxEditControl { name = "!Login" }
            FmxEditControl { name = "!Password" }
            FmxEditControl { name = "!EMail" }
            FmxCheckBoxControl { name = "!IsAdmin", label = "Administrator" }
            FmxCheckBoxControl { name = "!MayRemoveForeignItems", label = "May remove" }
        }
    }
}
)";

class UserAccountBlockTest : public explorer_test::FormPageTest {
protected:
    void SetUp() override { LoadPage(kPageForm); }
    FmxControl* Page() { return PageNamed(u"!Account"); }
    // The result of FindChild is not checked for null, so the name must be one from kPageForm.
    bool Hidden(const char16_t* name) { return Page()->FindChild(UString(name))->IsHidden(); }
};

TEST_F(UserAccountBlockTest, WhatEachViewerMayEdit) {
    struct Case {
        const char* what;
        // What goes into Bind; the second row of flags is what the controls must then show.
        bool readOnly, isAdmin, onlyAdmin;
        bool fields, adminBox, removeBox, boxesHidden;
    };
    // Enabled and hidden are judged apart. A user on himself has "!IsAdmin" enabled but hidden,
    // while the only administrator sees it disabled, so that he cannot give up his own flag, and
    // may still change "!MayRemoveForeignItems".
    const Case cases[] = {
        {"an administrator", false, true, false, true, true, true, false},
        {"the only administrator", false, true, true, true, false, true, false},
        {"a user on himself", false, false, false, true, true, false, true},
        {"read only", true, true, false, false, false, true, false},
    };
    for (const Case& c : cases) {
        // Bind changes the controls themselves, so every row needs a new page; otherwise a box
        // hidden for one viewer would stay hidden for the next.
        NewPage();
        SCOPED_TRACE(c.what);
        TwUserAccountBlock block;
        block.Bind(Page(), c.readOnly, c.isAdmin, c.onlyAdmin);
        for (const gui::Window& field : {block.GetName(), block.GetLogin(), block.GetPassword(), block.GetEMail()}) {
            ASSERT_FALSE(field.IsEmpty());
            EXPECT_EQ(field.IsEnabled(), c.fields);
        }
        EXPECT_EQ(block.GetIsAdmin().IsEnabled(), c.adminBox);
        EXPECT_EQ(block.GetMayRemoveForeignItems().IsEnabled(), c.removeBox);
        EXPECT_EQ(Hidden(u"!IsAdmin"), c.boxesHidden);
        EXPECT_EQ(Hidden(u"!MayRemoveForeignItems"), c.boxesHidden);
        // The masking is one style bit, tested in all rows because it must not depend on who is
        // looking.
        EXPECT_NE(block.GetPassword().GetStyle() & gui::kStylePassword, 0U);
    }
}

TEST_F(UserAccountBlockTest, ValuesGoBackAsLoadedAndEditsAreStored) {
    TwUserAccountBlock block;
    block.Bind(Page(), false, true, false);
    TwResource loaded;
    loaded.Name = u"Bob Baker";
    loaded.Login = u"bob";
    loaded.EMail = u"bob@example.org";
    loaded.IsAdministrator = 1;
    loaded.MayRemoveForeignItems = 0;
    block.Load(loaded);
    TwResource stored;
    // The flag starts as the opposite of the loaded one, so the 0 expected below proves that Store
    // writes an unchecked box too and does not merely leave a default.
    stored.MayRemoveForeignItems = 1;
    block.Store(stored);
    EXPECT_EQ(binding::Narrow(stored.Name), "Bob Baker");
    EXPECT_EQ(binding::Narrow(stored.Login), "bob");
    EXPECT_TRUE(stored.Password.IsEmpty());
    EXPECT_EQ(binding::Narrow(stored.EMail), "bob@example.org");
    EXPECT_EQ(stored.IsAdministrator, 1);
    EXPECT_EQ(stored.MayRemoveForeignItems, 0);

    // The edits go to the controls and not to the loaded record, so the second Store has to read
    // the windows again.
    block.GetName().SetText("Robert");
    block.GetIsAdmin().SetChecked(false);
    // The same record is filled a second time: the name must be replaced and the flag must go from
    // 1 back to 0.
    block.Store(stored);
    EXPECT_EQ(binding::Narrow(stored.Name), "Robert");
    EXPECT_EQ(stored.IsAdministrator, 0);
}

}  // namespace
