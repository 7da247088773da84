// The login form from the library's resource file: its controls edit the
// login object, and the password never shows on screen.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "client/forms/FmxFixedTextControl.h"
#include "client/forms/TwFormDialog.h"
#include "core/values/TwLibraryServices.h"
#include "platform/gui/image.h"
#include "tests/client/forms/form_test_support.h"

namespace {

using namespace form_test;

constexpr uint16_t kLoginForm = 354;

class TwLoginFormTest : public LeafTest {
protected:
    void SetUp() override {
        CreateResourceManager();  // the build's res folder beside bin
        ASSERT_NE(GetResourceManager(), nullptr) << "tw517.res is not built";
        (void)gui::test::TakeDialogLog();
        dir_ = std::filesystem::temp_directory_path() / ("tw_login_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Runs the form with login and password typed and OK pressed; the
    // dialog's picture goes to png.
    int16_t Run(DataObject& data, const std::string& login, const std::string& password, const std::string& png) {
        TwFormDialog dialog(gui::Window(), TwResId(kLoginForm), data.Get());
        EXPECT_TRUE(dialog.IsSound());
        gui::test::ScriptDialog({"Login=" + login, "Password=" + password, "!Ok"});
        const int16_t result = dialog.Execute();
        EXPECT_TRUE(gui::test::Grab(dialog.GetWindow(), (dir_ / png).string()));
        return result;
    }

    std::vector<char> Bytes(const std::string& png) {
        std::ifstream in(dir_ / png, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    std::filesystem::path dir_;
};

DataObject LoginObject() {
    return DataObject{{u"SavePassword", GetBoolType()}, {u"Password", GetUStringType()}, {u"Login", GetUStringType()}};
}

TEST_F(TwLoginFormTest, HasTheTextWithItsPlaceholdersAndAPasswordEdit) {
    DataObject data = LoginObject();
    TwFormDialog dialog(gui::Window(), TwResId(kLoginForm), data.Get());
    ASSERT_TRUE(dialog.IsSound());
    auto* text = dynamic_cast<FmxFixedTextControl*>(dialog.GetControlList().Find(u"!Text", nullptr));
    ASSERT_NE(text, nullptr);
    const std::string shown = text->GetText().ToBytes(binding::UString::kCharsetUtf8);
    // The first prompt names the server; the login name is asked for.
    EXPECT_NE(shown.find("$(ARG2)"), std::string::npos);
    for (const char16_t* name : {u"Login", u"Password", u"SavePassword", u"!Ok", u"!Cancel"})
        EXPECT_NE(dialog.GetControlList().Find(name, nullptr), nullptr);
    FmxControl* password = dialog.GetControlList().Find(u"Password", nullptr);
    EXPECT_EQ(password->GetWindow(true).GetStyle() & gui::kStylePassword, gui::kStylePassword);
}

TEST_F(TwLoginFormTest, ScriptedLoginFillsTheObjectAndNeverShowsThePassword) {
    DataObject first = LoginObject();
    ASSERT_EQ(Run(first, "ann", "pw", "pw.png"), 1);
    EXPECT_EQ(StrOf(first.Value(u"Login")), "ann");
    EXPECT_EQ(StrOf(first.Value(u"Password")), "pw");
    bool save = true;
    ASSERT_TRUE(ExtractBool(first.Value(u"SavePassword"), save));
    EXPECT_FALSE(save);

    DataObject second = LoginObject();
    ASSERT_EQ(Run(second, "ann", "xx", "xx.png"), 1);
    EXPECT_EQ(StrOf(second.Value(u"Password")), "xx");
    const std::vector<char> pw = Bytes("pw.png");
    ASSERT_FALSE(pw.empty());
    EXPECT_EQ(pw, Bytes("xx.png"));  // the same dots whatever the password

    DataObject third = LoginObject();  // the picture does show the login name
    ASSERT_EQ(Run(third, "bob", "pw", "bob.png"), 1);
    EXPECT_NE(pw, Bytes("bob.png"));
}

}  // namespace
