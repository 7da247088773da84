/*
 * Checks a settings file class from both sides: tests write through a ProfileFile and compare the
 * bytes on disk, or put bytes on disk and read them through the object. The fixture gives each
 * test a temporary folder, and most files in it are called test.ini. Where a writer is killed or
 * runs out of descriptors, a forked child does the work, so the test process keeps its own state.
 * The last test covers the packing of names into one buffer of zero-ended strings.
 */
#include "platform/os2/profile_file.h"
#include "platform/os2/error.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

using os2::ProfileFile;

// Binary mode keeps "\r\n" as it is on disk. A missing file gives an empty string too, so a test
// that must tell the two apart also checks that the file exists.
std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class ProfileFileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder_.IsValid()); }

    // Opening succeeds for a file that does not exist yet. EXPECT is used because ASSERT cannot
    // stand in a function that returns a value.
    std::unique_ptr<ProfileFile> OpenProfile(const std::string& name = "test.ini") {
        auto profile = ProfileFile::Open(folder_.In(name));
        EXPECT_NE(profile, nullptr);
        return profile;
    }
    std::string Path(const std::string& name = "test.ini") const { return folder_.In(name); }

    test_support::TempFolder folder_{"tw-profile"};
};

TEST_F(ProfileFileTest, KeyInNewSectionOfEmptyFileHasTheGoldenLayout) {
    auto profile = OpenProfile();
    ASSERT_TRUE(profile->WriteString("s", "k", "v"));
    // A new section is set off by an empty line, its keys are indented by a tab, and lines end in
    // "\r\n".
    EXPECT_EQ(ReadBytes(Path()), "\r\n[s]\r\n\tk=v\r\n");

    struct stat s {};
    ASSERT_EQ(::stat(Path().c_str(), &s), 0);
    EXPECT_EQ(s.st_mode & 0777, 0600u);  // settings hold passwords

    // Taking the last key also takes the header and the empty line before it. The file stays, with
    // no bytes in it.
    ASSERT_TRUE(profile->RemoveKey("s", "k"));
    EXPECT_TRUE(std::filesystem::exists(Path()));
    EXPECT_EQ(ReadBytes(Path()), "");
    EXPECT_EQ(profile->ListSections().value(), std::vector<std::string>{});
}

TEST_F(ProfileFileTest, TheFirstWriteMakesMissingFoldersPrivate) {
    auto profile = OpenProfile("new/deeper/test.ini");
    EXPECT_EQ(profile->ReadString("s", "k", "none").value(), "none");
    EXPECT_FALSE(std::filesystem::exists(Path("new")));  // reading creates nothing
    ASSERT_TRUE(profile->WriteString("s", "k", "v"));
    for (const char* folder : {"new", "new/deeper"}) {
        struct stat s {};
        ASSERT_EQ(::stat(Path(folder).c_str(), &s), 0);
        EXPECT_EQ(s.st_mode & 0777, 0700u) << folder;
    }
    // A plain file where a folder should be is an error, not replaced.
    folder_.Write("plain", "x");
    std::error_code error;
    EXPECT_FALSE(OpenProfile("plain/test.ini")->WriteString("s", "k", "v", &error));
    EXPECT_TRUE(error);
    EXPECT_EQ(ReadBytes(Path("plain")), "x");
}

TEST_F(ProfileFileTest, AnEmptyNameOpensTheProgramsOwnProfile) {
    ::setenv("QUORHOME", folder_.Text().c_str(), 1);
    // The variable matters only during this call; the name is settled by the time it is unset.
    auto profile = ProfileFile::Open("");
    ::unsetenv("QUORHOME");
    ASSERT_NE(profile, nullptr);
    const std::string program = std::filesystem::read_symlink("/proc/self/exe").filename().string();
    EXPECT_EQ(profile->GetFileName(), Path(program + ".ini"));
    // The explicit length keeps the zero byte in the name, and such a name is refused with a null
    // pointer.
    EXPECT_EQ(ProfileFile::Open(std::string_view("a\0b", 3)), nullptr);
}

TEST_F(ProfileFileTest, HeaderLinesNeedANameBetweenTheBrackets) {
    // The name runs from the first bracket to the last one on the line, so "[a]b]" gives "a]b".
    // Blanks outside the brackets and around the name are dropped.
    folder_.Write("test.ini",
                  "[]\r\n\tk=empty\r\n"
                  "[x]\r\n\tk=x\r\n"
                  "  [ spaced name ]  \r\n\tk=spaced\r\n"
                  "[a]b]\r\n\tk=last bracket\r\n"
                  "[ ]\r\n\tk=blank\r\n");
    auto profile = OpenProfile();
    EXPECT_EQ(profile->ListSections().value(),
              (std::vector<std::string>{"x", "spaced name", "a]b", ""}));
    // "[]" is no header: its key line belongs to nothing, "k=empty" to nobody.
    EXPECT_EQ(profile->ListKeys("x").value(), std::vector<std::string>{"k"});
    EXPECT_EQ(profile->ReadString("x", "k").value(), "x");
    // Sections and keys are both found without regard to case.
    EXPECT_EQ(profile->ReadString("SPACED NAME", "K").value(), "spaced");
    EXPECT_EQ(profile->ReadString("a]b", "k").value(), "last bracket");
    // "[ ]" names the section "", which holds its own key.
    EXPECT_EQ(profile->ReadString("", "k").value(), "blank");
}

TEST_F(ProfileFileTest, ReadsFollowTheLineRules) {
    // The lines end in "\n", "\r\n" or, after "[s]", a lone "\r". Each of these has to end a line,
    // or the header would run into the comment.
    folder_.Write("test.ini",
                  "orphan=before any section\n"
                  "[s]\r"
                  "  ; comment=no\n"
                  "novalue\r\n"
                  "blanks =   \t \n"
                  "  spaced  =  a = b  \n"
                  "empty=\n");
    auto profile = OpenProfile();
    struct Case {
        const char* section;
        const char* key;
        const char* expected;
    };
    const Case cases[] = {
        {"s", "novalue", "default"},   // a key without "=" reads the default
        {"s", "blanks", ""},           // a value of blanks reads empty
        {"s", "spaced", "a = b"},      // split at the first "=", trimmed
        {"s", "empty", ""},
        {"s", "; comment", "default"}, // comments hold no keys
        {"s", "orphan", "default"},
        {"s", "missing", "default"},
        {"nosection", "k", "default"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        EXPECT_EQ(profile->ReadString(c.section, c.key, "default").value(), c.expected);
    }
    // "novalue" is listed although reading it yields the default, while the comment and the orphan
    // before the section are not.
    EXPECT_EQ(profile->ListKeys("s").value(),
              (std::vector<std::string>{"novalue", "blanks", "spaced", "empty"}));
}

TEST_F(ProfileFileTest, UntouchedLinesKeepTheirBytes) {
    const std::string longLine = "long=" + std::string(3000, 'x');
    folder_.Write("test.ini",
                  "; kept comment\n"
                  "[one]\n"
                  "  a =  1  ; not a comment\n"
                  "\n"
                  "[two]\n" +
                      longLine + "\n"
                      "b=2\n"
                      "; trailing comment\n");
    auto profile = OpenProfile();
    EXPECT_EQ(profile->ReadString("two", "long").value(), std::string(3000, 'x'));  // kept whole
    ASSERT_TRUE(profile->WriteString("two", "c", "3"));
    // Only the new line is added, after the last key and before the trailing comment. Line ends
    // are the exception: the whole file is written with "\r\n".
    EXPECT_EQ(ReadBytes(Path()),
              "; kept comment\r\n"
              "[one]\r\n"
              "  a =  1  ; not a comment\r\n"
              "\r\n"
              "[two]\r\n" +
                  longLine + "\r\n"
                  "b=2\r\n"
                  "\tc=3\r\n"
                  "; trailing comment\r\n");
    const std::string longValue(2500, 'v');
    ASSERT_TRUE(profile->WriteString("one", "a", longValue));
    // A newly opened object reads the value back, so it must have reached the disk in full.
    EXPECT_EQ(OpenProfile()->ReadString("one", "a").value(), longValue);
}

TEST_F(ProfileFileTest, KeysCompareWithoutCaseAndAreReplacedNotDoubled) {
    folder_.Write("test.ini", "[Daemon]\r\n\tPort=1\r\n\tHost=h\r\n");
    auto profile = OpenProfile();
    // The key line is replaced where it stands and takes the new spelling "port", while the header
    // keeps its old "[Daemon]".
    ASSERT_TRUE(profile->WriteString("daemon", "port", "2"));
    EXPECT_EQ(profile->ReadString("DAEMON", "Port").value(), "2");
    EXPECT_EQ(profile->ListKeys("Daemon").value(), (std::vector<std::string>{"port", "Host"}));
    EXPECT_EQ(ReadBytes(Path()), "[Daemon]\r\n\tport=2\r\n\tHost=h\r\n");
}

TEST_F(ProfileFileTest, NamesAndValuesThatWouldAddLinesAreRefused) {
    folder_.Write("test.ini", "[s]\r\n\tk=v\r\n");
    const std::string before = ReadBytes(Path());
    auto profile = OpenProfile();
    struct Case {
        std::string section;
        std::string key;
        std::string value;
        os2::Error expected;
    };
    // Each text would read back as something else. "x\r\n[x]" would start a section, "a=b" would
    // split at its first "=", and " ;c" would become a comment once trimmed. A section name of
    // blanks is refused for writing, though "[ ]" can be read.
    const Case cases[] = {
        {"s", "k", "x\r\n[x]", os2::Error::kBadValue},
        {"s", "k", "x\ny", os2::Error::kBadValue},
        {"s", "k", std::string("x\0y", 3), os2::Error::kBadValue},
        {"s", "a=b", "v", os2::Error::kBadName},
        {"s", "[x]", "v", os2::Error::kBadName},
        {"s", " ;c", "v", os2::Error::kBadName},
        {"s", "", "v", os2::Error::kBadName},
        {"s", "k\r", "v", os2::Error::kBadName},
        {"", "k", "v", os2::Error::kBadName},
        {"  ", "k", "v", os2::Error::kBadName},
        {"a\nb", "k", "v", os2::Error::kBadName},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section + "/" + c.key + "/" + c.value);
        std::error_code error;
        EXPECT_FALSE(profile->WriteString(c.section, c.key, c.value, &error));
        EXPECT_EQ(error, os2::MakeError(c.expected));
    }
    // A refused write must not change a single byte.
    EXPECT_EQ(ReadBytes(Path()), before);
}

TEST_F(ProfileFileTest, RemovingTheLastKeyTakesTheHeaderAndTheEmptyLineBefore) {
    auto profile = OpenProfile();
    ASSERT_TRUE(profile->WriteString("a", "x", "1"));
    ASSERT_TRUE(profile->WriteString("b", "y", "2"));
    ASSERT_TRUE(profile->WriteString("b", "z", "3"));
    EXPECT_EQ(ReadBytes(Path()), "\r\n[a]\r\n\tx=1\r\n\r\n[b]\r\n\ty=2\r\n\tz=3\r\n");
    // The header stays, because z is still in the section.
    ASSERT_TRUE(profile->RemoveKey("b", "y"));
    // Removing a key that is not there counts as success and changes nothing.
    ASSERT_TRUE(profile->RemoveKey("b", "missing"));
    EXPECT_EQ(ReadBytes(Path()), "\r\n[a]\r\n\tx=1\r\n\r\n[b]\r\n\tz=3\r\n");
    ASSERT_TRUE(profile->RemoveKey("B", "Z"));
    EXPECT_EQ(ReadBytes(Path()), "\r\n[a]\r\n\tx=1\r\n");
    // A section that is gone gives no value at all, not an empty list.
    EXPECT_FALSE(profile->ListKeys("b").has_value());
}

// Both objects are open on the same file at once, so each has to notice what the other wrote since
// its last look.
TEST_F(ProfileFileTest, AFileChangedElsewhereIsReadAnew) {
    auto first = OpenProfile();
    auto second = OpenProfile();
    ASSERT_TRUE(first->WriteString("s", "k", "1"));
    EXPECT_EQ(second->ReadString("s", "k").value(), "1");
    ASSERT_TRUE(second->WriteString("s", "k", "2"));
    EXPECT_EQ(first->ReadString("s", "k").value(), "2");
    // A change by first must not undo what second wrote meanwhile.
    ASSERT_TRUE(second->WriteString("s", "other", "x"));
    // When first last read the file, "other" was not in it. It has to take in the present content
    // before it writes, or that key would be lost.
    ASSERT_TRUE(first->WriteString("s", "k", "3"));
    EXPECT_EQ(second->ReadString("s", "other").value(), "x");

    // Edited in place by a plain editor.
    std::ofstream(Path(), std::ios::app | std::ios::binary) << "\tappended=yes\r\n";
    EXPECT_EQ(first->ReadString("s", "appended").value(), "yes");
    std::filesystem::remove(Path());
    // A file that was removed reads like one that never existed: the default comes back, not the
    // value seen before.
    EXPECT_EQ(first->ReadString("s", "k", "gone").value(), "gone");
}

TEST_F(ProfileFileTest, AWriterKilledMidWayLeavesTheOldOrTheNewFile) {
    // These are the only two contents a reader may find, 20012 and 30012 bytes long. Any other
    // size or mixture means a write was seen half done.
    const std::string a = "\r\n[s]\r\n\tk=" + std::string(20000, 'a') + "\r\n";
    const std::string b = "\r\n[s]\r\n\tk=" + std::string(30000, 'b') + "\r\n";
    {
        auto profile = OpenProfile();
        ASSERT_TRUE(profile->WriteString("s", "k", std::string(20000, 'a')));
    }
    for (int round = 0; round < 5; ++round) {
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(ready[0]);
            auto profile = ProfileFile::Open(Path());
            // Runs until the parent kills it. Even rounds write the 30000 b's and odd ones the
            // 20000 a's, so the content changes with every write.
            for (int i = 0;; ++i) {
                const bool ok = profile->WriteString("s", "k", std::string(i % 2 ? 20000 : 30000, i % 2 ? 'a' : 'b'));
                if (!ok) ::_exit(1);
                const char tick = 1;
                // One tick follows each finished write, which lets the parent count them.
                if (::write(ready[1], &tick, 1) != 1) ::_exit(2);
            }
        }
        ::close(ready[1]);
        // Kill it at a different point of its loop each round.
        char ticks[16];
        size_t seen = 0;
        // Waits for 3 ticks in the first round and 11 in the last. Each read asks for no more than
        // are still missing, so the count ends exactly there.
        while (seen < static_cast<size_t>(3 + round * 2)) {
            const ssize_t n = ::read(ready[0], ticks, std::min<size_t>(sizeof ticks, 3 + round * 2 - seen));
            ASSERT_GT(n, 0);
            seen += static_cast<size_t>(n);
        }
        // The child has gone on writing meanwhile, so the signal can hit it at any step of a
        // write.
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ::close(ready[0]);
        // Shows that the signal ended the child, and not one of its own exits after a failed
        // write.
        EXPECT_TRUE(WIFSIGNALED(status));
        const std::string bytes = ReadBytes(Path());
        EXPECT_TRUE(bytes == a || bytes == b) << "round " << round << ": " << bytes.size() << " bytes";
    }
    // The next writer clears what a killed one left beside the file.
    auto profile = OpenProfile();
    // The old content was whole and the killed process no longer holds the lock, so this write
    // must go through.
    ASSERT_TRUE(profile->WriteString("s", "k", "done"));
    for (const auto& entry : std::filesystem::directory_iterator(folder_.Path())) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "test.ini" || name == "test.ini.lock") << name;
    }
}

// Takes every free descriptor below the soft limit; they stay open.
void FillDescriptors() {
    // Each dup takes the lowest free number, and the loop ends when none is left. Descriptor 0 has
    // to be open, or it would end at once.
    while (::dup(0) >= 0) {
    }
}

TEST_F(ProfileFileTest, AProcessOutOfDescriptorsRaisesItsLimitOnceAndCarriesOn) {
    struct rlimit limit {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    constexpr rlim_t kSoft = 256;
    // The hard limit needs room above 256, since a process can raise its soft limit only up to
    // there.
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < kSoft + 20) GTEST_SKIP() << "hard limit too low";
    // The child lowers its limit and fills its descriptors; ours stay as they are.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        struct rlimit low = limit;
        // Only the soft limit goes down; the hard one stays where it was, so there is something to
        // raise.
        low.rlim_cur = kSoft;
        if (::setrlimit(RLIMIT_NOFILE, &low) != 0) ::_exit(10);
        FillDescriptors();
        // No descriptor is free at this point, so the write can succeed only if the limit is
        // raised on the way.
        if (!ProfileFile::Open(Path())->WriteString("s", "k", "written")) ::_exit(1);
        // Uses up what the raised limit has opened, so that the read starts without a free
        // descriptor as well.
        FillDescriptors();
        if (ProfileFile::Open(Path())->ReadString("s", "k") != "written") ::_exit(2);
        // At the hard limit there is nothing to raise: the failure is told.
        struct rlimit now {};
        if (::getrlimit(RLIMIT_NOFILE, &now) != 0 || now.rlim_cur <= kSoft) ::_exit(3);
        // Brings the hard limit down to the present soft one, which leaves no room between them.
        now.rlim_max = now.rlim_cur;
        if (::setrlimit(RLIMIT_NOFILE, &now) != 0) ::_exit(10);
        FillDescriptors();
        std::error_code error;
        if (ProfileFile::Open(Path())->WriteString("s", "k", "again", &error) || error.value() != EMFILE) ::_exit(4);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // 1: the write failed; 2: the read failed; 3: the limit was not raised;
    // 4: the write at the hard limit did not fail with EMFILE.
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // Still the first text: the write that failed with EMFILE has not touched the file.
    EXPECT_EQ(ReadBytes(Path()), "\r\n[s]\r\n\tk=written\r\n");
}

TEST_F(ProfileFileTest, WritesKeepTheFileMode) {
    folder_.Write("test.ini", "[s]\r\n\tk=1\r\n");
    // 0640 differs from the 0600 a new file gets, so a write that failed to carry the mode over
    // would show.
    ASSERT_EQ(::chmod(Path().c_str(), 0640), 0);
    auto profile = OpenProfile();
    ASSERT_TRUE(profile->WriteString("s", "k", "2"));
    struct stat s {};
    ASSERT_EQ(::stat(Path().c_str(), &s), 0);
    EXPECT_EQ(s.st_mode & 0777, 0640u);
}

TEST_F(ProfileFileTest, AWriteWaitsForTheLockAndGivesUpClearly) {
    folder_.Write("test.ini", "[s]\r\n\tk=1\r\n");
    // Holds the lock as another writer would. A flock belongs to the open file, so it also blocks
    // a second open within the same process.
    const int held = ::open((Path() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    auto profile = OpenProfile();
    // With no waiting time the write gives up at once instead of holding up the test.
    profile->SetLockWait(0);
    std::error_code error;
    EXPECT_FALSE(profile->WriteString("s", "k", "2", &error));
    EXPECT_EQ(error, os2::MakeError(os2::Error::kLockTimeout));
    EXPECT_EQ(profile->ReadString("s", "k").value(), "1");  // readers need no lock
    ::close(held);
    EXPECT_TRUE(profile->WriteString("s", "k", "2", &error)) << error.message();
}

TEST_F(ProfileFileTest, AFileThatCannotBeReadIsNeverReplaced) {
    // A directory in place of the file cannot be read even by root, whom a file mode would not
    // stop.
    std::filesystem::create_directory(Path());
    auto profile = OpenProfile();
    std::error_code error;
    EXPECT_FALSE(profile->ReadString("s", "k", "", &error).has_value());
    EXPECT_EQ(error, std::make_error_code(std::errc::is_a_directory));
    // The write fails like the read did, and the directory is still there afterwards.
    EXPECT_FALSE(profile->WriteString("s", "k", "v", &error));
    EXPECT_TRUE(std::filesystem::is_directory(Path()));

    const std::string big = Path("big.ini");
    // Stretches the file to one byte over the limit.
    std::filesystem::resize_file(folder_.Write("big.ini", "[s]\r\n"), ProfileFile::kMaxFileBytes + 1);
    auto large = OpenProfile("big.ini");
    EXPECT_FALSE(large->WriteString("s", "k", "v", &error));
    EXPECT_EQ(error, os2::MakeError(os2::Error::kFileTooLarge));
    EXPECT_EQ(std::filesystem::file_size(big), ProfileFile::kMaxFileBytes + 1);

    // Small enough, but too many lines.
    folder_.Write("lines.ini", std::string(ProfileFile::kMaxLines + 1, '\n'));
    EXPECT_FALSE(OpenProfile("lines.ini")->ReadString("s", "k", "", &error).has_value());
    EXPECT_EQ(error, os2::MakeError(os2::Error::kFileTooLarge));
    // Exactly kMaxLines lines are still accepted; one more was too many.
    folder_.Write("lines.ini", std::string(ProfileFile::kMaxLines, '\n'));
    EXPECT_TRUE(OpenProfile("lines.ini")->ReadString("s", "k", "", &error).has_value());
}

TEST_F(ProfileFileTest, BooleansAndChoicesReadTheirWords) {
    folder_.Write("test.ini", "[s]\r\nyes=YES\r\non=On\r\none=1\r\nno=no\r\noff=OFF\r\nzero=0\r\nbad=maybe\r\n"
                              "pick=Second\r\n");
    auto profile = OpenProfile();
    const std::array<std::pair<const char*, int>, 8> bools{{
        {"yes", 1}, {"on", 1}, {"one", 1}, {"no", 0}, {"off", 0}, {"zero", 0}, {"bad", 7}, {"missing", 7}}};
    for (const auto& [key, expected] : bools) {
        SCOPED_TRACE(key);
        // 7 is neither 0 nor 1, so it can only be the default, given for an unknown word as well
        // as for a missing key.
        EXPECT_EQ(profile->ReadBool("s", key, 7), expected);
    }
    const std::array<std::string_view, 3> texts{"first", "second", "third"};
    // The result is the base plus the place in the list: "Second" matches "second" at place 1
    // without regard to case, and 10 + 1 gives 11.
    EXPECT_EQ(profile->ReadChoice("s", "pick", 10, texts, -1), 11);
    EXPECT_EQ(profile->ReadChoice("s", "bad", 10, texts, -1), -1);
    // Goes the other way: 12 - 10 is 2, the place of "third". A value of 13 would need a fourth
    // text, so it is refused.
    ASSERT_TRUE(profile->WriteChoice("s", "pick", 12, 10, texts));
    EXPECT_EQ(profile->ReadString("s", "pick").value(), "third");
    EXPECT_FALSE(profile->WriteChoice("s", "pick", 13, 10, texts));
    // Replaces "maybe" and stores true as "1", a word that ReadBool knows.
    ASSERT_TRUE(profile->WriteBool("s", "bad", true));
    EXPECT_EQ(profile->ReadString("s", "bad").value(), "1");
}

TEST_F(ProfileFileTest, BooleansKnowOnlyTheShortWords) {
    folder_.Write("test.ini", "[s]\r\nt=true\r\nf=FALSE\r\n");
    auto profile = OpenProfile();
    // "true" is not among the known words, so the default comes back. The same goes for "FALSE",
    // which must not read as 0.
    EXPECT_EQ(profile->ReadBool("s", "t", 7), 7);
    EXPECT_EQ(profile->ReadBool("s", "f", 7), 7);
}

TEST(PackNameList, GivesTheSizeOrTheNamesThatFit) {
    const std::vector<std::string> names{"ab", "c", "def"};
    // Without a buffer the needed size is returned: each name with its ending zero, plus one more
    // zero to close the list, 10 in all.
    EXPECT_EQ(os2::PackNameList(names, nullptr, 0), 3u + 2u + 4u + 1u);
    char buffer[16];
    // The filling makes it visible which bytes were written and which were left alone.
    std::fill(std::begin(buffer), std::end(buffer), 'X');
    EXPECT_EQ(os2::PackNameList(names, buffer, sizeof buffer), 10u);
    EXPECT_EQ(std::string(buffer, 10), std::string("ab\0c\0def\0\0", 10));
    // Room for "ab" and "c" but not "def": the name is left out, never cut.
    std::fill(std::begin(buffer), std::end(buffer), 'X');
    // "ab" and "c" take 5 bytes with their zeros and the closing zero makes 6. "def" would need 4
    // more, so it is dropped and the seventh byte keeps its X.
    EXPECT_EQ(os2::PackNameList(names, buffer, 7), 6u);
    EXPECT_EQ(std::string(buffer, 7), std::string("ab\0c\0\0X", 7));
    // An empty name would look like the end of the list, so it is skipped: 2 + 2 + 1 gives 5.
    EXPECT_EQ(os2::PackNameList({"a", "", "b"}, nullptr, 0), 5u);
    EXPECT_EQ(os2::PackNameList({"a", "", "b"}, buffer, sizeof buffer), 5u);
    EXPECT_EQ(std::string(buffer, 5), std::string("a\0b\0\0", 5));
    // An empty list is just the closing zero, so one byte is enough.
    EXPECT_EQ(os2::PackNameList({}, buffer, 1), 1u);
    EXPECT_EQ(buffer[0], '\0');
}

}  // namespace
