/*
 * Runs the path functions against real files in a scratch folder. Text operations on Path are
 * compared with a table or fixed results, while copies, moves, deletions and temporary files are
 * checked by reading the files back and looking at their mode or presence. A failed copy is
 * checked from three sides: the returned value, the error code, and the folder, which must hold no
 * leftovers and an unchanged target. Tests may change TMPDIR, which the whole process shares, so
 * the fixture puts it back.
 */
#include "platform/tools/path.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <set>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/test_support.h"

namespace tools {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Returns void because ASSERT_TRUE leaves the function it stands in; a failure here does not stop
// the calling test.
void WriteAll(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    ASSERT_TRUE(out.good()) << path;
}

// A fresh folder per test, removed afterwards.
class PathTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder_.IsValid()); }
    void TearDown() override {
        if (tmpdir_saved_) {
            // No saved value means that TMPDIR was unset before, which is not the same as empty,
            // so it is unset again.
            if (saved_tmpdir_) setenv("TMPDIR", saved_tmpdir_->c_str(), 1);
            else unsetenv("TMPDIR");
        }
    }
    std::string In(const std::string& name) const { return dir_ + "/" + name; }
    void SetTmpdir(const char* value) {
        // Just the first call saves: a later one would take the test's own value for the original.
        if (!tmpdir_saved_) {
            tmpdir_saved_ = true;
            if (const char* old = getenv("TMPDIR")) saved_tmpdir_ = old;
        }
        if (value) setenv("TMPDIR", value, 1);
        else unsetenv("TMPDIR");
    }
    // Names in the folder other than the ones given: leftovers of a copy.
    std::set<std::string> Names() const {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_)) names.insert(e.path().filename().string());
        return names;
    }

    test_support::TempFolder folder_{"twpathtest"};
    const std::string dir_ = folder_.Text();

private:
    bool tmpdir_saved_ = false;
    std::optional<std::string> saved_tmpdir_;
};

TEST_F(PathTest, FullTextIsAbsoluteAndNormalised) {
    const std::string cwd = fs::current_path().string();
    struct Case {
        std::string text;
        std::string full;
    };
    // None of these names has to exist. Going above the root stays at the root, and empty text
    // stays empty and does not become the working folder. The length 4 keeps the NUL in the
    // string, and such a path gives empty text.
    const Case kCases[] = {
        {"/x//y/", "/x/y"},
        {"/a/./b/../c", "/a/c"},
        {"/", "/"},
        {"/a/../..", "/"},
        {"rel/./f.cal", cwd + "/rel/f.cal"},
        {"rel/..", cwd},
        {"", ""},
        {std::string("/a\0b", 4), ""},
    };
    for (const Case& c : kCases) EXPECT_EQ(Path(c.text).GetFullText(), c.full) << c.text;
}

TEST_F(PathTest, PartsOfAPath) {
    EXPECT_EQ(Path("/tmp").Append("schedule.cal").GetText(), "/tmp/schedule.cal");
    EXPECT_EQ(Path("/tmp/").Append("x").GetText(), "/tmp/x");
    EXPECT_EQ(Path("/a/b/c.cal").GetParent().GetText(), "/a/b");
    EXPECT_EQ(Path("/a/b/c.cal").GetFileName(), "c.cal");
    EXPECT_EQ(Path("c.cal").GetParent().GetText(), "");
}

TEST_F(PathTest, TempFilesAreFreshReservedAndPrivate) {
    SetTmpdir(dir_.c_str());
    EXPECT_EQ(GetTempFolder().GetText(), dir_);
    std::set<std::string> seen;
    // The files stay in place during the loop, so a repeated name would mean that an existing file
    // was handed out again.
    for (int i = 0; i < 50; ++i) {
        const std::optional<Path> p = CreateTempFile("cal");
        ASSERT_TRUE(p);
        EXPECT_TRUE(seen.insert(p->GetText()).second) << p->GetText();
        EXPECT_EQ(p->GetParent().GetText(), dir_);
        EXPECT_EQ(p->GetFileName().rfind("cal", 0), 0u);
        struct stat st {};
        ASSERT_EQ(stat(p->GetText().c_str(), &st), 0) << "the name must be reserved by a file";
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
}

TEST_F(PathTest, TempFolderFallsBackToTmp) {
    // The cast gives the list one element type; a bare nullptr beside string literals would not
    // deduce.
    for (const char* value : {static_cast<const char*>(nullptr), "", "/no/such/folder"}) {
        SetTmpdir(value);
        EXPECT_EQ(GetTempFolder().GetText(), "/tmp") << (value ? value : "(unset)");
    }
}

TEST_F(PathTest, UniqueFileRefusesBadInput) {
    std::error_code ec;
    // A slash in the prefix would place the file in another folder, so it is refused.
    EXPECT_FALSE(CreateUniqueFile(Path(dir_), "a/b", &ec));
    EXPECT_EQ(ec, std::errc::invalid_argument);
    EXPECT_FALSE(CreateUniqueFile(Path(In("missing")), "x", &ec));
    EXPECT_EQ(ec, std::errc::no_such_file_or_directory);
    EXPECT_TRUE(Names().empty());
}

TEST_F(PathTest, CopyReplacesTheTargetWhole) {
    // The 17 extra bytes make the last block a partial one for the usual power-of-two block sizes.
    std::string content(200 * 1024 + 17, '\0');  // several read blocks
    std::mt19937 rng(7);
    for (char& c : content) c = static_cast<char>(rng());
    WriteAll(In("src"), content);
    // A mode other than the 0600 of a private temporary file shows that the copy takes over the
    // source's.
    ASSERT_EQ(chmod(In("src").c_str(), 0640), 0);
    WriteAll(In("dst"), "old and longer than nothing");

    std::error_code ec;
    ASSERT_TRUE(CopyFile(Path(In("src")), Path(In("dst")), &ec)) << ec.message();
    EXPECT_EQ(ReadAll(In("dst")), content);
    EXPECT_EQ(ReadAll(In("src")), content);
    struct stat st {};
    ASSERT_EQ(stat(In("dst").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(Names(), (std::set<std::string>{"src", "dst"}));

    // An empty source must still replace the target, and the error argument may be left out.
    WriteAll(In("empty"), "");
    EXPECT_TRUE(CopyFile(Path(In("empty")), Path(In("dst"))));
    EXPECT_EQ(ReadAll(In("dst")), "");
}

// Every failed copy leaves an existing target as it was and no half copy
// beside it.
TEST_F(PathTest, FailedCopyLeavesTargetAlone) {
    fs::create_directory(In("folder"));
    // Nobody writes to this pipe, so a plain blocking open for reading would wait forever.
    ASSERT_EQ(mkfifo(In("fifo").c_str(), 0600), 0);
    WriteAll(In("dst"), "keep me");
    WriteAll(In("src"), "data");
    struct Case {
        std::string from;
        std::string to;
        std::errc error;
    };
    // The name with the NUL is 15 bytes long and would be cut to /etc/hostname by a C call, so it
    // must be refused as invalid and not copied.
    const Case kCases[] = {
        {In("missing"), In("dst"), std::errc::no_such_file_or_directory},
        {In("folder"), In("dst"), std::errc::is_a_directory},
        {In("fifo"), In("dst"), std::errc::invalid_argument},  // must not hang either
        // Reading it fails at once with EIO: a read error in mid-copy.
        {"/proc/self/mem", In("dst"), std::errc::io_error},
        {In("src"), In("folder"), std::errc::is_a_directory},
        {In("src"), In("no/such/dir/dst"), std::errc::no_such_file_or_directory},
        {std::string("/etc/hostname\0x", 15), In("dst"), std::errc::invalid_argument},
        {In("src"), "", std::errc::invalid_argument},
    };
    for (const Case& c : kCases) {
        std::error_code ec;
        EXPECT_FALSE(CopyFile(Path(c.from), Path(c.to), &ec)) << c.from;
        // An errc is compared as an error condition, so an errno value in the system category
        // matches it.
        EXPECT_EQ(ec, c.error) << c.from << " -> " << c.to << ": " << ec.message();
        EXPECT_EQ(ReadAll(In("dst")), "keep me");
        EXPECT_EQ(Names(), (std::set<std::string>{"folder", "fifo", "dst", "src"})) << c.from;
    }
}

TEST_F(PathTest, MoveRenames) {
    WriteAll(In("a"), "one");
    WriteAll(In("b"), "two");
    EXPECT_TRUE(MoveFile(Path(In("a")), Path(In("b"))));
    EXPECT_FALSE(Exists(Path(In("a"))));
    EXPECT_EQ(ReadAll(In("b")), "one");

    std::error_code ec;
    EXPECT_FALSE(MoveFile(Path(In("a")), Path(In("c")), &ec));
    EXPECT_EQ(ec, std::errc::no_such_file_or_directory);
    EXPECT_FALSE(MoveFile(Path(In("b")), Path(In("no/such/c")), &ec));
    EXPECT_EQ(ReadAll(In("b")), "one");
}

// Across file systems rename fails with EXDEV; the move then copies and
// deletes. Needs a second file system, so it runs where one is at hand.
TEST_F(PathTest, MoveAcrossFileSystemsCopiesThenDeletes) {
    struct stat here {}, there {};
    const char* kOther = "/dev/shm";
    // Different device numbers are what makes rename fail with EXDEV; on a single file system the
    // test would pass without running the copy.
    if (stat(dir_.c_str(), &here) != 0 || stat(kOther, &there) != 0 || here.st_dev == there.st_dev ||
        access(kOther, W_OK) != 0)
        GTEST_SKIP() << "no second writable file system";

    const test_support::TempFolder other("twpathtest", kOther);
    ASSERT_TRUE(other.IsValid());
    WriteAll(In("a"), "across");
    std::error_code ec;
    EXPECT_TRUE(MoveFile(Path(In("a")), Path(other.In("a")), &ec)) << ec.message();
    EXPECT_FALSE(Exists(Path(In("a"))));
    EXPECT_EQ(ReadAll(other.In("a")), "across");

    // A failed copy keeps the source.
    WriteAll(In("b"), "stays");
    EXPECT_FALSE(MoveFile(Path(In("b")), Path(other.In("missing/b")), &ec));
    EXPECT_EQ(ReadAll(In("b")), "stays");
}

TEST_F(PathTest, DeleteExistsAndFolders) {
    WriteAll(In("f"), "x");
    EXPECT_TRUE(Exists(Path(In("f"))));
    EXPECT_FALSE(IsDirectory(Path(In("f"))));
    std::error_code ec;
    EXPECT_TRUE(DeleteFile(Path(In("f")), &ec));
    EXPECT_FALSE(Exists(Path(In("f"))));
    EXPECT_FALSE(DeleteFile(Path(In("f")), &ec));
    EXPECT_EQ(ec, std::errc::no_such_file_or_directory);

    EXPECT_TRUE(CreateDirectories(Path(In("a/b/c"))));
    EXPECT_TRUE(IsDirectory(Path(In("a/b/c"))));
    EXPECT_TRUE(CreateDirectories(Path(In("a/b"))));  // already there
    EXPECT_FALSE(DeleteFile(Path(In("a/b/c"))));      // not a file

    WriteAll(In("plain"), "x");
    // An existing plain file does not count as already there, neither as the folder itself nor as
    // a parent.
    EXPECT_FALSE(CreateDirectories(Path(In("plain")), &ec));
    EXPECT_FALSE(CreateDirectories(Path(In("plain/sub")), &ec));

    // A NUL would cut the name short and reach another file.
    const Path cut(In("plain") + std::string("\0zz", 3));
    EXPECT_FALSE(Exists(cut));
    EXPECT_FALSE(DeleteFile(cut, &ec));
    EXPECT_EQ(ec, std::errc::invalid_argument);
    // The name before the NUL is that of this file, so it would be gone if the path had been cut.
    EXPECT_TRUE(Exists(Path(In("plain"))));
}

}  // namespace
}  // namespace tools
