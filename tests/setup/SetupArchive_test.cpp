/*
 * Checks what unpacking a zip leaves on disk and which code comes back when it is refused. Each
 * test writes a small archive into one temporary folder and extracts it into a second, so whatever
 * lies in the output folder came from the archive or was put there by the test beforehand. The
 * shared helper returns the code of opening if that fails and otherwise the code of extraction, so
 * 0 means both steps went through.
 */
#include "setup/SetupArchive.h"

#include "tests/setup/setup_test_support.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

class SetupArchiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(work_.IsValid());
        ASSERT_TRUE(out_.IsValid());
    }
    int Extract(const std::vector<setup_test::ZipMember>& members) {
        const std::string zip = work_.In("setup.zip");
        EXPECT_TRUE(setup_test::WriteZip(zip, members));
        SetupArchive archive;
        const int code = archive.Open(zip);
        return code != 0 ? code : archive.ExtractAll(out_.Text());
    }

    test_support::TempFolder work_{"tw-archive"};
    test_support::TempFolder out_{"tw-archive-out"};
};

TEST_F(SetupArchiveTest, ModesAreCappedAndFoldersMade) {
    // The cap takes bits away and adds none: 06777 loses set-uid, set-gid and the write bits of
    // group and others and ends as 0755, while 0600 stays 0600.
    ASSERT_EQ(Extract({{"a/b/run", "#!", S_IFREG | 06777},
                       {"a/data", "d", S_IFREG | 0600},
                       {"a/empty/", "", S_IFDIR | 0777},
                       {"plain", "p", 0}}),
              0);
    EXPECT_EQ(fs::status(out_ / "a/b/run").permissions(), fs::perms(0755));
    EXPECT_EQ(fs::status(out_ / "a/data").permissions(), fs::perms(0600));
    EXPECT_EQ(fs::status(out_ / "a/empty").permissions(), fs::perms(0755));
    EXPECT_EQ(setup_test::ReadAll(out_ / "a/b/run"), "#!");
    EXPECT_EQ(setup_test::ReadAll(out_ / "plain"), "p");
}

TEST_F(SetupArchiveTest, NothingIsWrittenThroughALinkOrOverAFile) {
    // A link where the archive wants a folder, and a file it would replace.
    ASSERT_EQ(::symlink(work_.Text().c_str(), (out_ / "a").c_str()), 0);
    EXPECT_EQ(Extract({{"a/x", "x"}}), SetupArchive::kWriteFailed);
    EXPECT_FALSE(fs::exists(work_ / "x"));
    // This link dangles. Opening it for writing with creation would follow it and make the target,
    // so the target's absence shows that the link was not followed.
    ASSERT_EQ(::symlink((work_ / "target").c_str(), (out_ / "f").c_str()), 0);
    EXPECT_EQ(Extract({{"f", "x"}}), SetupArchive::kWriteFailed);
    EXPECT_FALSE(fs::exists(work_ / "target"));
    out_.Write("g", "old");
    EXPECT_EQ(Extract({{"g", "new"}}), SetupArchive::kWriteFailed);
    EXPECT_EQ(setup_test::ReadAll(out_ / "g"), "old");
}

TEST_F(SetupArchiveTest, RefusedNamesAndKindsHaveTheirCodes) {
    const std::pair<setup_test::ZipMember, int> cases[] = {
        {{"/etc/x", "x"}, SetupArchive::kAbsoluteName},
        {{"a/../../x", "x"}, SetupArchive::kParentPart},
        {{"a/./x", "x"}, SetupArchive::kBadName},
        {{"link", "/etc", S_IFLNK | 0777}, SetupArchive::kLinkOrDevice},
        {{"fifo", "", S_IFIFO | 0644}, SetupArchive::kLinkOrDevice},
        {{"block", "", S_IFBLK | 0644}, SetupArchive::kLinkOrDevice},
    };
    for (const auto& [member, code] : cases) {
        SCOPED_TRACE(member.name);
        // A harmless member goes first: if names were checked only as their turn to be written
        // came, "first" would already lie in the output folder. The empty folder also gives the
        // next case a clean start.
        EXPECT_EQ(Extract({{"first", "1"}, member}), code);
        EXPECT_TRUE(fs::is_empty(out_.Path())) << "checked before anything is written";
    }
    EXPECT_EQ(Extract({{"d/x", "1"}, {"d//x", "2"}}), SetupArchive::kNameTwice);
    // An archive without members (libzip writes none: its bare end record).
    SetupArchive empty;
    // The 4 signature bytes and 18 zero bytes make the 22-byte end record with every count at
    // zero. Opening accepts it; the refusal comes from extraction.
    ASSERT_EQ(empty.Open(work_.Write("empty.zip", std::string("PK\x05\x06", 4) + std::string(18, '\0'))), 0);
    EXPECT_EQ(empty.ExtractAll(out_.Text()), SetupArchive::kNoMember);
    SetupArchive missing;
    EXPECT_EQ(missing.Open(work_.In("none.zip")), SetupArchive::kNotFound);
}

}  // namespace
