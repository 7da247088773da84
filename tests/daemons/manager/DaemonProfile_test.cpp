/*
 * Runs DaemonProfile on a real qdaemon.ini in a temporary folder and compares its answers with the
 * file's contents. Tests prepare the file through the profile itself, by writing raw text under
 * it, or through a second ProfileFile on the same path, and the open profile has to follow all
 * three. A daemon is an entry in [daemons] plus a section of its own, and further sections are
 * reached through a list that this section names. Tests of refused calls compare the file byte for
 * byte before and after.
 */
#include "daemons/manager/DaemonProfile.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// Binary mode keeps the carriage returns, which the layout checks compare. A file that cannot be
// opened reads as an empty string.
std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The record starts zeroed and each copy leaves the last byte alone, so every text ends in a NUL
// and a longer argument is cut.
DaemonRecord MakeRecord(const char* identifier, const char* displayName, int32_t version = 3, uint32_t onDemand = 0) {
    DaemonRecord record{};
    std::strncpy(record.identifier, identifier, sizeof record.identifier - 1);
    std::strncpy(record.displayName, displayName, sizeof record.displayName - 1);
    std::strncpy(record.manufactor, "Kelvarn", sizeof record.manufactor - 1);
    std::strncpy(record.path, "/opt/quorvel/bin/qadmind", sizeof record.path - 1);
    record.version = version;
    record.onDemand = onDemand;
    return record;
}

class DaemonProfileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.IsValid());
        Reopen();
    }
    // Makes a new profile object on the same path; the one before it, if there is one, is
    // destroyed by the assignment.
    void Reopen() {
        auto file = os2::ProfileFile::Open(Path());
        ASSERT_NE(file, nullptr);
        profile_ = std::make_unique<DaemonProfile>(std::move(file), mutex_);
    }
    std::string Path() const { return folder_.In("qdaemon.ini"); }
    std::string Read(const char* identifier, std::optional<std::string_view> section, const char* key,
                     uint32_t size = 256) {
        // The fill of X keeps a buffer that was never written from passing as an empty value.
        std::vector<char> buffer(size, 'X');
        EXPECT_TRUE(profile_->ReadDaemonValue(identifier, section, key, buffer.data(), size, "default"));
        return buffer.data();
    }

    test_support::TempFolder folder_{"tw-daemons"};
    // Declared before profile_, which was given this mutex, so the profile is destroyed first.
    osl::Mutex mutex_;
    std::unique_ptr<DaemonProfile> profile_;
};

TEST_F(DaemonProfileTest, ARecordWrittenReadsBackWithItsLayout) {
    // The display name is stored twice, in [daemons] and in the daemon's own section, and onDemand
    // becomes the word "on demand".
    ASSERT_EQ(profile_->AddDaemonRecord(MakeRecord("qadmind", "Administration", 517, 1)), kDaemonDone);
    EXPECT_EQ(ReadBytes(Path()),
              "\r\n[daemons]\r\n\tqadmind=Administration\r\n"
              "\r\n[qadmind]\r\n\tIdentifier=qadmind\r\n\tDisplay Name=Administration\r\n\tManufactor=Kelvarn\r\n"
              "\tPath=/opt/quorvel/bin/qadmind\r\n\tVersion=517\r\n\tMode=on demand\r\n");
    DaemonRecord record{};
    record.reserved[0] = 'r';
    // The identifier is found whatever its case, and the record returns the spelling that was
    // stored.
    ASSERT_EQ(profile_->ReadDaemonRecord("QADMIND", record), kDaemonDone);
    EXPECT_STREQ(record.identifier, "qadmind");
    EXPECT_STREQ(record.displayName, "Administration");
    EXPECT_STREQ(record.manufactor, "Kelvarn");
    EXPECT_STREQ(record.path, "/opt/quorvel/bin/qadmind");
    EXPECT_EQ(record.version, 517);
    EXPECT_EQ(record.onDemand, 1u);
    EXPECT_EQ(record.size, DaemonRecord::kSize);
    EXPECT_EQ(record.reserved[0], 'r');  // never read from the profile
}

TEST_F(DaemonProfileTest, VersionAndModeReadAsTheDaemonSupportWritesThem) {
    struct Case {
        const char* version;  // null: no key
        const char* mode;
        int32_t expectedVersion;
        uint32_t expectedOnDemand;
    };
    // The version is read as leading blanks, a sign and digits up to the first other character, so
    // "  -7x" gives -7 and "abc" gives 0. A number too large for 32 bits stops at the nearest
    // limit. Only "automatic" in small letters, with a trailing blank allowed, means not on
    // demand; "Automatic", "manual", an empty mode and a missing key all give 1.
    const Case cases[] = {
        {"12abc", "automatic", 12, 0},   {"", "Automatic", 0, 1},          {nullptr, nullptr, 0, 1},
        {"  -7x", "on demand", -7, 1},   {"+3", "automatic ", 3, 0},       {"abc", "manual", 0, 1},
        {"99999999999", "automatic", INT32_MAX, 0}, {"-99999999999", "", INT32_MIN, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.version ? c.version : "(none)") + "/" + (c.mode ? c.mode : "(none)"));
        std::string text = "[daemons]\r\nd=D\r\n[d]\r\nIdentifier=d\r\n";
        // A null pointer leaves the key out, while an empty string writes the key without a value.
        if (c.version) text += std::string("Version=") + c.version + "\r\n";
        if (c.mode) text += std::string("Mode=") + c.mode + "\r\n";
        // The file is replaced while profile_ stays open, so each round also needs the profile to
        // notice the new contents.
        folder_.Write("qdaemon.ini", text);
        DaemonRecord record{};
        ASSERT_EQ(profile_->ReadDaemonRecord("d", record), kDaemonDone);
        EXPECT_EQ(record.version, c.expectedVersion);
        EXPECT_EQ(record.onDemand, c.expectedOnDemand);
    }
}

TEST_F(DaemonProfileTest, LongFieldsAreCutToTheirWidth) {
    folder_.Write("qdaemon.ini", "[daemons]\r\nd=D\r\n[d]\r\nIdentifier=" + std::string(100, 'i') +
                                     "\r\nPath=" + std::string(600, 'p') + "\r\n");
    DaemonRecord record{};
    ASSERT_EQ(profile_->ReadDaemonRecord("d", record), kDaemonDone);
    // One byte of each field is kept for the NUL, which leaves 63 of the 100 characters here and
    // 511 of the 600 in the path.
    EXPECT_EQ(std::string(record.identifier), std::string(63, 'i'));
    EXPECT_EQ(std::string(record.path), std::string(511, 'p'));
}

TEST_F(DaemonProfileTest, AddingAnExistingDaemonChangesNothing) {
    ASSERT_EQ(profile_->AddDaemonRecord(MakeRecord("qadmind", "Administration")), kDaemonDone);
    const std::string before = ReadBytes(Path());
    // The different case still matches the stored identifier, so this counts as the same daemon
    // and neither its version nor its display name is replaced.
    EXPECT_EQ(profile_->AddDaemonRecord(MakeRecord("QAdminD", "Other", 9, 1)), kDaemonExistsAlready);
    EXPECT_FALSE(profile_->AddDaemon("qadmind", "Other"));
    EXPECT_EQ(ReadBytes(Path()), before);
}

TEST_F(DaemonProfileTest, ARecordThatCannotBeStoredLeavesNoTrace) {
    folder_.Write("qdaemon.ini", "[daemons]\r\nother=O\r\n");
    const std::string before = ReadBytes(Path());
    DaemonRecord bad = MakeRecord("qschdled", "Scheduler");
    // Stored as it is, the line break would end the Path line and start a second [daemons] section
    // in the file.
    std::strcpy(bad.path, "/bin/x\r\n[daemons]");
    EXPECT_EQ(profile_->AddDaemonRecord(bad), kDaemonNotStored);
    // In the file an equals sign ends the key, so this identifier would read back as the key "a".
    EXPECT_EQ(profile_->AddDaemonRecord(MakeRecord("a=b", "Bad identifier")), kDaemonNotStored);
    EXPECT_EQ(profile_->AddDaemonRecord(MakeRecord("", "No identifier")), kDaemonNotStored);
    EXPECT_EQ(ReadBytes(Path()), before);
}

TEST_F(DaemonProfileTest, ADaemonWithAnEmptyDisplayNameDoesNotExist) {
    // The daemon has a section, but existence is decided by the display name in [daemons], which
    // is empty here.
    folder_.Write("qdaemon.ini", "[daemons]\r\nghost=\r\n[ghost]\r\nPath=/old\r\n");
    EXPECT_FALSE(profile_->DaemonExists("ghost"));
    DaemonRecord record{};
    EXPECT_EQ(profile_->ReadDaemonRecord("ghost", record), kDaemonNotInProfile);
    EXPECT_EQ(profile_->RemoveDaemonRecord("ghost"), kDaemonNotInProfile);
    EXPECT_FALSE(profile_->RemoveDaemon("ghost"));
    // Adding succeeds over the leftovers, and the old Path is replaced by the new record's.
    ASSERT_EQ(profile_->AddDaemonRecord(MakeRecord("ghost", "Ghost")), kDaemonDone);
    ASSERT_EQ(profile_->ReadDaemonRecord("ghost", record), kDaemonDone);
    EXPECT_STREQ(record.displayName, "Ghost");
    EXPECT_STREQ(record.path, "/opt/quorvel/bin/qadmind");
}

TEST_F(DaemonProfileTest, RemovingADaemonRemovesItsSections) {
    ASSERT_EQ(profile_->AddDaemonRecord(MakeRecord("keep", "Kept")), kDaemonDone);
    ASSERT_TRUE(profile_->WriteDaemonValue("keep", "Server1", "Port", "9000"));
    // Taken before "gone" is added, so the final comparison shows any trace that removing it
    // leaves.
    const std::string kept = ReadBytes(Path());

    ASSERT_EQ(profile_->AddDaemonRecord(MakeRecord("gone", "Gone")), kDaemonDone);
    // Without a section name the value goes into the daemon's own section, beside the record's
    // fields.
    ASSERT_TRUE(profile_->WriteDaemonValue("gone", std::nullopt, "Port", "8120"));
    ASSERT_TRUE(profile_->WriteDaemonValue("gone", "Server1", "Port", "1"));
    ASSERT_TRUE(profile_->WriteDaemonValue("gone", "Server2", "Port", "2"));
    EXPECT_EQ(Read("gone", "server2", "port"), "2");

    EXPECT_EQ(profile_->RemoveDaemonRecord("gone"), kDaemonDone);
    EXPECT_FALSE(profile_->DaemonExists("gone"));
    // Every section of "gone" is gone, and what "keep" has is untouched.
    EXPECT_EQ(ReadBytes(Path()), kept);
}

TEST_F(DaemonProfileTest, SectionsAreFoundThroughTheSectionList) {
    ASSERT_EQ(profile_->AddDaemonRecord(MakeRecord("d", "D")), kDaemonDone);
    // Reading a section never written gives the default and leaves the
    // bookkeeping entries behind.
    EXPECT_EQ(Read("d", "Net", "Port"), "default");
    auto file = os2::ProfileFile::Open(Path());
    // The lookup takes three steps: [d] names the list, the list maps Net to a section, and that
    // section holds the keys. Names not yet written are built from the identifier, as d-Section
    // and d-Section-Net.
    EXPECT_EQ(file->ReadString("d", "Sections").value(), "d-Section");
    EXPECT_EQ(file->ReadString("d-Section", "Net").value(), "d-Section-Net");

    // A section list and section placed elsewhere by hand are followed.
    ASSERT_TRUE(file->WriteString("d", "Sections", "my list"));
    ASSERT_TRUE(file->WriteString("my list", "Net", "net settings"));
    ASSERT_TRUE(file->WriteString("net settings", "Port", "  4711  "));
    EXPECT_EQ(Read("d", "NET", "port"), "4711");
    EXPECT_EQ(Read("d", "Net", "port", 3), "47");  // cut, then trimmed

    char list[64];
    // The size is "Net" with its NUL and one closing NUL, 3 + 1 + 1 = 5. Asking with a null buffer
    // gives the same number as the call that fills one.
    EXPECT_EQ(profile_->ListDaemonSections("d", nullptr, 0), 5u);
    ASSERT_EQ(profile_->ListDaemonSections("d", list, sizeof list), 5u);
    EXPECT_EQ(std::string(list, 5), std::string("Net\0\0", 5));
    EXPECT_EQ(profile_->ListDaemonKeys("d", "Net", list, sizeof list), 6u);
    EXPECT_EQ(std::string(list, 6), std::string("Port\0\0", 6));
    ASSERT_TRUE(profile_->RemoveDaemonValue("d", "Net", "Port"));
    // With no keys left the answer is 0, without a byte for the closing NUL.
    EXPECT_EQ(profile_->ListDaemonKeys("d", "Net", nullptr, 0), 0u);
}

// Listing the sections of a daemon whose list has no name yet names it
// first, as reading a section does.
TEST_F(DaemonProfileTest, ListingSectionsWritesAMissingListName) {
    ASSERT_EQ(profile_->AddDaemonRecord(MakeRecord("d", "D")), kDaemonDone);
    // The list is empty, yet the call has a side effect: it stores the list's name.
    EXPECT_EQ(profile_->ListDaemonSections("d", nullptr, 0), 0u);
    auto file = os2::ProfileFile::Open(Path());
    EXPECT_EQ(file->ReadString("d", "Sections").value(), "d-Section");
    // An empty name is filled in the same way.
    ASSERT_TRUE(file->WriteString("d", "Sections", ""));
    ASSERT_TRUE(file->WriteString("d-Section", "Net", "d-Section-Net"));
    char list[16];
    // The section is found only if the empty name is repaired before the list is read, so this
    // checks the order as well as the result.
    ASSERT_EQ(profile_->ListDaemonSections("d", list, sizeof list), 5u);
    EXPECT_EQ(std::string(list, 5), std::string("Net\0\0", 5));
    EXPECT_EQ(file->ReadString("d", "Sections").value(), "d-Section");
}

TEST_F(DaemonProfileTest, ASectionNameOverItsLimitIsRefusedNotCut) {
    const std::string identifier(100, 'd');
    ASSERT_EQ(profile_->AddDaemonRecord(MakeRecord(identifier.c_str(), "Long")), kDaemonDone);
    // This leaves 18 characters for the section, the most that fits; one more makes 128 and is
    // refused.
    const std::string fits(127 - 100 - 9, 's');  // identifier + "-Section-" + section = 127
    ASSERT_TRUE(profile_->WriteDaemonValue(identifier, fits, "k", "v"));
    const std::string before = ReadBytes(Path());
    EXPECT_FALSE(profile_->WriteDaemonValue(identifier, fits + "x", "k", "v"));
    char buffer[16] = "untouched";
    // The refusal comes before the default is copied, so the caller's buffer keeps its old text.
    EXPECT_FALSE(profile_->ReadDaemonValue(identifier, fits + "x", "k", buffer, sizeof buffer, ""));
    EXPECT_STREQ(buffer, "untouched");
    // The refused calls must not leave bookkeeping entries for the section either.
    EXPECT_EQ(ReadBytes(Path()), before);
}

TEST_F(DaemonProfileTest, DaemonsAreListedCountedAndNamedByIndex) {
    // Starts at a wrong value to show that a count of zero is really written.
    uint32_t count = 99;
    EXPECT_EQ(profile_->CountDaemons(count), kDaemonDone);
    EXPECT_EQ(count, 0u);
    char name[64] = "untouched";
    // An index is refused as not in the profile when there are no daemons at all. Further down, an
    // index past the end of a filled list behaves differently.
    EXPECT_EQ(profile_->GetDaemonName(0, name, sizeof name), kDaemonNotInProfile);
    EXPECT_EQ(profile_->ListDaemons(nullptr, 0), 0u);

    ASSERT_EQ(profile_->AddDaemonRecord(MakeRecord("qadmind", "A")), kDaemonDone);
    ASSERT_EQ(profile_->AddDaemonRecord(MakeRecord("qschdled", "S")), kDaemonDone);
    EXPECT_EQ(profile_->CountDaemons(count), kDaemonDone);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(profile_->GetDaemonName(1, name, sizeof name), kDaemonDone);
    EXPECT_STREQ(name, "qschdled");
    std::strcpy(name, "untouched");
    // With two daemons, index 2 is just past the last. The call still reports kDaemonDone, so a
    // caller can tell only from the unchanged buffer that no name was given.
    EXPECT_EQ(profile_->GetDaemonName(count, name, sizeof name), kDaemonDone);
    EXPECT_STREQ(name, "untouched");
    // A buffer of 4 takes three characters and the NUL, and the cut is not reported.
    EXPECT_EQ(profile_->GetDaemonName(0, name, 4), kDaemonDone);
    EXPECT_STREQ(name, "qad");

    char list[32];
    // The sum is 7 + 1 for qadmind, 8 + 1 for qschdled and 1 for the closing NUL.
    EXPECT_EQ(profile_->ListDaemons(nullptr, 0), 18u);
    ASSERT_EQ(profile_->ListDaemons(list, sizeof list), 18u);
    EXPECT_EQ(std::string(list, 18), std::string("qadmind\0qschdled\0\0", 18));
}

}  // namespace
