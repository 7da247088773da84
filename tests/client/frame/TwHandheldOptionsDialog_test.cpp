// The handheld settings dialog's conduit button: the record handed to the
// conduit library's stand-in, the sync-type codes both ways, and nothing at
// all without the library.
#include "client/frame/TwHandheldOptionsDialog.h"

#include <gtest/gtest.h>

#include <string>

#include "client/forms/TwControlFactory.h"
#include "client/options/TwHandheldSyncOptions.h"
#include "core/values/TwLibraryServices.h"
#include "platform/gui/path_settings.h"
#include "platform/gui/test_hooks.h"
#include "platform/osl/module.h"
#include "tests/support/test_support.h"

namespace {

using Record = TwHandheldOptionsDialog::ConduitRecord;

class TwHandheldOptionsDialogTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        gui::test::Enable();
        CreateResourceManager();
        RegisterFormControlCreators();
    }
    void SetUp() override {
        ASSERT_TRUE(folder_.IsValid());
        // The dialog's record is expected to carry this folder, which is why the tests can compare
        // it with folder_.Text().
        gui::PathSettingsTable::Get().SetPath(gui::kPathConfiguration, folder_.Text());
        // Held for the test, so what the stand-in kept outlives the dialog's load.
        ASSERT_TRUE(conduit_.Load("libhhk517tx.so")) << conduit_.GetLastError();
        setAnswer_ = conduit_.GetFunction<void (*)(int32_t)>("ConduitTestSetAnswer");
        getRecord_ = conduit_.GetFunction<bool (*)(void*)>("ConduitTestGetRecord");
        ASSERT_NE(setAnswer_, nullptr);
        ASSERT_NE(getRecord_, nullptr);
        (void)gui::test::TakeDialogLog();
    }
    void TearDown() override {
        // The answer, the module folder and the path table outlive a single test; -1 makes the
        // conduit keep the code it was given.
        setAnswer_(-1);
        osl::SetModuleFolder("");
        gui::PathSettingsTable::Get().Reset();
        (void)gui::test::TakeDialogLog();
    }

    // Runs the dialog, presses the conduit button, then ends with last.
    void Run(TwHandheldSyncOptions& options, const char* last) {
        // The script must be queued before Execute. The dialog takes options by reference, so what
        // OK stores is seen in the caller's object.
        gui::test::ScriptDialog({"!Conduit", last});
        TwHandheldOptionsDialog dialog(gui::Window(), options);
        (void)dialog.Execute();
    }

    test_support::TempFolder folder_{"tw_handheld_dialog"};
    osl::Module conduit_;
    void (*setAnswer_)(int32_t) = nullptr;
    bool (*getRecord_)(void*) = nullptr;
};

TEST_F(TwHandheldOptionsDialogTest, RecordIsZeroedAndHoldsTheFolderTheFlagAndTheCode) {
    const Record record = TwHandheldOptionsDialog::MakeConduitRecord("/home/ann/.config/quorvel", 2);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.data())), "/home/ann/.config/quorvel");
    // The folder is 25 characters long and fills bytes 0 to 24, so everything from 25 up to the
    // flag at 516 has to be zero.
    for (size_t i = 25; i < 516; ++i) ASSERT_EQ(record[i], 0) << i;
    EXPECT_EQ(record[516], 1);
    EXPECT_EQ(record[517], 2);
    // A folder too long for its field is cut at 256 bytes and still ends.
    const Record cut = TwHandheldOptionsDialog::MakeConduitRecord(std::string(300, 'x'), 1);
    EXPECT_EQ(cut[255], 'x');
    EXPECT_EQ(cut[256], 0);
}

TEST_F(TwHandheldOptionsDialogTest, SyncTypesTravelAsTheirCodes) {
    // Types 2 and 3 travel as themselves and type 1 as code 0; 0 and 9, which are outside 1 to 3,
    // also become 0.
    const struct {
        uint16_t syncType;
        uint8_t code;
    } out[] = {{1, 0}, {2, 2}, {3, 3}, {0, 0}, {9, 0}};
    for (const auto& c : out) EXPECT_EQ(TwHandheldOptionsDialog::SyncTypeCode(c.syncType), c.code) << c.syncType;
    // A code without a type leaves the earlier type alone: 7 with 2 before stays 2, and 1 with 3
    // before stays 3. Code 0 comes back as type 1.
    const struct {
        uint8_t code;
        uint16_t before, after;
    } back[] = {{0, 3, 1}, {2, 1, 2}, {3, 1, 3}, {7, 2, 2}, {1, 3, 3}};
    for (const auto& c : back) {
        EXPECT_EQ(TwHandheldOptionsDialog::SyncTypeFromCode(c.code, c.before), c.after) << int(c.code);
    }
}

TEST_F(TwHandheldOptionsDialogTest, ConduitGetsTheRecordAndItsAnswerIsStoredOnOk) {
    // In {3, 2, 3, 2} type 3 is passed as code 3, the conduit answers 2 and OK stores type 2. In
    // {3, 7, 3, 3} the answer 7 has no type, so 3 stays.
    const struct {
        uint16_t syncType;
        int32_t answer;  // -1: the conduit keeps the code
        uint8_t passed;
        uint16_t stored;
    } cases[] = {
        {1, 0, 0, 1}, {2, -1, 2, 2}, {3, 2, 3, 2}, {1, 3, 0, 3}, {3, 7, 3, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.syncType * 100 + c.answer);
        setAnswer_(c.answer);
        TwHandheldSyncOptions options;
        options.SyncType = c.syncType;
        Run(options, "!Ok");
        // Receives the copy getRecord_ writes, so it must have the full size of a record.
        Record given{};
        ASSERT_TRUE(getRecord_(given.data()));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(given.data())), folder_.Text());
        EXPECT_EQ(given[256], 0);
        for (size_t i = 512; i < 516; ++i) EXPECT_EQ(given[i], 0);
        EXPECT_EQ(given[516], 1);
        EXPECT_EQ(given[517], c.passed);
        EXPECT_EQ(options.SyncType, c.stored);
    }
    // Cancel keeps the sync type the dialog started with.
    setAnswer_(3);
    TwHandheldSyncOptions options;
    Run(options, "!Cancel");
    EXPECT_EQ(options.SyncType, 1);
}

TEST_F(TwHandheldOptionsDialogTest, WithoutTheLibraryTheButtonDoesNothing) {
    osl::SetModuleFolder(folder_.Text());  // no conduit there
    setAnswer_(3);
    TwHandheldSyncOptions options;
    Run(options, "!Ok");
    Record given{};
    EXPECT_FALSE(getRecord_(given.data()));
    // Fresh options start at 1; had the conduit run, its answer 3 would have been stored by OK.
    EXPECT_EQ(options.SyncType, 1);
    const auto dialogs = gui::test::TakeDialogLog();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].outcome, "ended 1");
}

}  // namespace
