// Whether a container writes every object back in the current form while it
// loads: only when its opener asks, which openers do as the format manager
// says (a usable manager that found a store of another format); never for
// the format manager's own container, never for an object that could not
// be read, and not for one whose stream holds the current form already.
#include <filesystem>
#include <fstream>

#include "core/dataview/TwFormatManager.h"
#include "core/values/TwObjectStream.h"
#include "dataview_test_support.h"
#include "platform/tools/memory_stream.h"

namespace dataview_test {
namespace {

// Header of DvRecord (version 3, current form), Priority 0 stated outright
// (a default a writer leaves out), Uid "u5", end.
const std::string kOldForm("\x03\x00\x00\x80\x01\x00\x00\x00"
                           "\x03\x00\x00\x00"
                           "\x00\x00\x00\x02u5"
                           "\xFF\xFF",
                           20);
const std::string kGarbage("\x03\x00\x00\x80\x01\x00\x00\x00\x03\x00\x05", 11);

enum class Manager { None, Fresh, Current, Failed };

class RewriteTest : public StorageFixture {
protected:
    void TearDown() override {
        DeleteFormatManager();
        StorageFixture::TearDown();
    }
};

TEST_F(RewriteTest, RewriteOnlyWithAUsableManagerOfAnotherFormat) {
    struct Case {
        const char* name;
        Manager manager;
        bool rewrite;
    };
    const Case cases[] = {
        {"no format manager", Manager::None, false},
        {"store of format 0", Manager::Fresh, true},
        // A store made by an earlier start carries the current format.
        {"store of the current format", Manager::Current, false},
        {"manager failed to read its store", Manager::Failed, false},
    };
    int index = 0;
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        const std::string dir = "d" + std::to_string(index++);
        tools::Ref<tools::Storage> sub = root_->OpenSubStorage(dir);
        ASSERT_TRUE(sub);
        ASSERT_TRUE(WriteBytes(*sub, "5", kOldForm));
        ASSERT_TRUE(WriteBytes(*sub, "6", kGarbage));

        const std::filesystem::path store = folder_ / (dir + "_format.cal");
        if (tc.manager == Manager::Failed) {
            std::ofstream(store) << "this is not a storage file";
        }
        if (tc.manager == Manager::Current) {
            ASSERT_TRUE(CreateFormatManager(U(store.string()))->IsUsable());
            DeleteFormatManager();
        }
        if (tc.manager != Manager::None) {
            TwFormatManager* manager = CreateFormatManager(U(store.string()));
            ASSERT_NE(manager, nullptr);
            ASSERT_EQ(manager->IsUsable(), tc.manager != Manager::Failed) << manager->GetErrorText();
            // Its definitions are upgraded, never rewritten on load.
            if (manager->IsUsable()) {
                EXPECT_FALSE(manager->GetClassContainer()->DidRewrite());
            }
        }

        TwStoredContainer c(U(u"Events"), sub, RecordClass(), GetStoredContainerLoadMode());
        EXPECT_EQ(c.DidRewrite(), tc.rewrite);
        ASSERT_NE(c.FindByUid(U(u"u5")), nullptr);
        EXPECT_EQ(StreamBytes(*sub, "5") != kOldForm, tc.rewrite);
        // The unreadable stream is never written back, rewrite or not.
        EXPECT_EQ(StreamBytes(*sub, "6"), kGarbage);
        ASSERT_EQ(c.GetUnreadStreams().size(), 1u);
        EXPECT_EQ(c.GetUnreadStreams()[0].element, "6");
        EXPECT_FALSE(c.HasStorageFailures());
        DeleteFormatManager();
    }
}

TEST_F(RewriteTest, ObjectsAlreadyInTheCurrentFormAreNotWrittenAgain) {
    tools::Ref<tools::Storage> sub = root_->OpenSubStorage("d");
    ASSERT_TRUE(sub);
    ASSERT_TRUE(WriteBytes(*sub, "5", kOldForm));
    DvRecord record;
    record.Uid = U(u"u6");
    tools::MemoryStream current;
    ASSERT_TRUE(TwObjectStream::WriteChanges(record, current));
    const std::string currentForm(reinterpret_cast<const char*>(current.GetData()), current.GetLength());
    ASSERT_TRUE(WriteBytes(*sub, "6", currentForm));
    ASSERT_TRUE(CreateFormatManager(U((folder_ / "format.cal").string()))->ShouldRewriteObjects());

    // Every write through a read-only open fails, so each write tried shows.
    tools::Ref<tools::Storage> readOnly = root_->OpenSubStorage("d", "", tools::kStorageRead);
    ASSERT_TRUE(readOnly);
    TwStoredContainer c(U(u"Events"), readOnly, RecordClass(), GetStoredContainerLoadMode());
    EXPECT_EQ(c.GetObjectCount(), 2);
    EXPECT_TRUE(c.DidRewrite());
    const std::vector<TwStorageProblem> failures = c.TakeStorageFailures();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].element, "5");
}

}  // namespace
}  // namespace dataview_test
