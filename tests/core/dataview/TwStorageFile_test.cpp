// Opening storage files by path: a good file is opened and left alone, a file
// that is not a storage keeps its inode, bytes and attributes when its rebuilt
// copy is not usable either (no copy is left behind), a failed rebuild keeps
// the original, and other errors reach the caller without any rebuild.
#include "core/dataview/TwStorageFile.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/dataview/TwStorageRebuild.h"

#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using binding::UString;
using binding::Wide;

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

std::set<std::string> Names(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

struct stat Stat(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st;
}

// A fresh folder for the files of one test, and a fresh temporary-files
// folder (TMPDIR) that must still be empty at the end.
class TwStorageFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scratch_.IsValid());
        folder_ = root_ / "data";
        temp_ = root_ / "tmp";
        fs::create_directories(folder_);
        fs::create_directories(temp_);
        if (const char* old = std::getenv("TMPDIR")) oldTmpdir_ = old;
        ::setenv("TMPDIR", temp_.c_str(), 1);
    }
    void TearDown() override {
        EXPECT_TRUE(fs::is_empty(temp_)) << "something was left in the temporary-files folder";
        if (oldTmpdir_) {
            ::setenv("TMPDIR", oldTmpdir_->c_str(), 1);
        } else {
            ::unsetenv("TMPDIR");
        }
    }

    // A storage file at path holding the stream "config" with the given bytes.
    static void MakeStorage(const fs::path& path, const std::string& content) {
        tools::Ref<tools::Storage> storage = tools::Make<tools::Storage>();
        ASSERT_EQ(storage->Open(path.string()), tools::kStorageOk);
        tools::Ref<tools::StorageStream> stream;
        ASSERT_EQ(storage->OpenStream("config", tools::kStorageWrite, stream), tools::kStorageOk);
        stream->WriteBytes(content.data(), static_cast<uint32_t>(content.size()));
        ASSERT_TRUE(stream->Close());
    }

    test_support::TempFolder scratch_{"tw-storagefile"};
    const fs::path root_ = scratch_.Path();
    fs::path folder_;
    fs::path temp_;
    std::optional<std::string> oldTmpdir_;
};

TEST_F(TwStorageFileTest, GoodFileOpensAndIsLeftAlone) {
    const fs::path file = folder_ / "config.sto";
    MakeStorage(file, "view=week");
    const std::string bytes = ReadFile(file);
    const struct stat before = Stat(file);
    const std::set<std::string> names = Names(folder_);

    TwStorageRebuild rebuild{TwStorageRebuild::Outcome::kFailed, std::make_error_code(std::errc::io_error)};
    {
        tools::Ref<tools::Storage> storage;
        OpenStorageFile(storage, Wide(file.string()), &rebuild);
        ASSERT_TRUE(storage);
        ASSERT_EQ(storage->GetError(), tools::kStorageOk) << storage->GetErrorText();
        tools::Ref<tools::StorageStream> stream;
        ASSERT_EQ(storage->OpenStream("config", tools::kStorageRead, stream), tools::kStorageOk);
        std::string read(stream->GetSize(), '\0');
        stream->ReadBytes(read.data(), static_cast<uint32_t>(read.size()));
        EXPECT_EQ(read, "view=week");
        EXPECT_EQ(storage->RefCount(), 1u);
    }
    EXPECT_EQ(rebuild.outcome, TwStorageRebuild::Outcome::kNotTried);
    EXPECT_FALSE(rebuild.error);

    const struct stat after = Stat(file);
    EXPECT_EQ(ReadFile(file), bytes);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(Names(folder_), names);
}

TEST_F(TwStorageFileTest, MissingFileIsCreatedAsAnEmptyStorage) {
    const fs::path file = folder_ / "new.sto";
    tools::Ref<tools::Storage> storage;
    OpenStorageFile(storage, Wide(file.string()));
    ASSERT_TRUE(storage);
    EXPECT_EQ(storage->GetError(), tools::kStorageOk) << storage->GetErrorText();
    std::vector<tools::StorageElement> elements;
    EXPECT_EQ(storage->GetElements(elements), tools::kStorageOk);
    EXPECT_TRUE(elements.empty());
    EXPECT_TRUE(fs::exists(file));
}

// Files the storage layer refuses as not a storage: the copy made of each is
// refused too, so the file keeps its inode, bytes, owner, group, mode and
// times, the copy is gone and the error reaches the caller.
TEST_F(TwStorageFileTest, NotAStorageIsLeftUntouched) {
    struct Case {
        const char* what;
        std::string bytes;
    };
    std::string binary(70000, '\0');
    for (size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<char>((i * 131 + 7) % 251);
    std::string header("SQLite format 3", 16);  // the database magic with the rest damaged
    header += std::string(4080, '\xAB');
    const Case cases[] = {
        {"text", "this is a text file, not a storage\n"},
        {"binary", binary},
        {"damaged database", header},
    };
    // Another owner and group where this runs with the right to chown.
    const bool canChown = ::geteuid() == 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path file = folder_ / (std::string(c.what) + ".sto");
        WriteFile(file, c.bytes);
        ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
        if (canChown) {
            ASSERT_EQ(::chown(file.c_str(), 4242, 4343), 0);
        }
        const struct stat before = Stat(file);

        TwStorageRebuild rebuild;
        tools::Ref<tools::Storage> storage;
        OpenStorageFile(storage, Wide(file.string()), &rebuild);
        ASSERT_TRUE(storage);
        EXPECT_EQ(storage->GetError(), tools::kErrorNotStorage);
        EXPECT_FALSE(storage->IsOpen());
        EXPECT_EQ(rebuild.outcome, TwStorageRebuild::Outcome::kNotUsable);
        EXPECT_FALSE(rebuild.error) << rebuild.error.message();
        EXPECT_NE(rebuild.Describe().find("left untouched"), std::string::npos) << rebuild.Describe();

        EXPECT_EQ(ReadFile(file), c.bytes);
        const struct stat after = Stat(file);
        EXPECT_EQ(after.st_ino, before.st_ino) << "the file was replaced";
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_gid, before.st_gid);
        EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
        EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
        EXPECT_EQ(Names(folder_), std::set<std::string>{file.filename().string()});
        fs::remove(file);
    }
}

// A link to a refused file stays a link and the file it names is untouched.
TEST_F(TwStorageFileTest, LinkedFileIsLeftUntouched) {
    const fs::path real = folder_ / "real.sto";
    const fs::path link = folder_ / "link.sto";
    WriteFile(real, "not a storage either");
    fs::create_symlink(real, link);
    const ino_t inode = Stat(real).st_ino;

    TwStorageRebuild rebuild;
    tools::Ref<tools::Storage> storage;
    OpenStorageFile(storage, Wide(link.string()), &rebuild);
    ASSERT_TRUE(storage);
    EXPECT_EQ(storage->GetError(), tools::kErrorNotStorage);
    EXPECT_EQ(rebuild.outcome, TwStorageRebuild::Outcome::kNotUsable);

    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
    EXPECT_EQ(fs::read_symlink(link), real);
    EXPECT_EQ(Stat(real).st_ino, inode);
    EXPECT_EQ(ReadFile(real), "not a storage either");
    EXPECT_EQ(Names(folder_), (std::set<std::string>{"link.sto", "real.sto"}));
}

// Restores the file-size limit and the signal it raises when a test ends.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG instead
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        ok_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }
    bool ok() const { return ok_; }

private:
    rlimit old_{};
    void (*oldHandler_)(int) = nullptr;
    bool ok_ = false;
};

// A copy that cannot be written (the file-size limit stands in for a full
// disk, which root's reserve would hide) must leave the original untouched.
TEST_F(TwStorageFileTest, FailedCopyLeavesTheOriginalInPlace) {
    const fs::path file = folder_ / "big.sto";
    std::string bytes(64 * 1024, 'x');
    bytes.replace(0, 13, "not a storage");
    WriteFile(file, bytes);
    const ino_t inode = Stat(file).st_ino;

    TwStorageRebuild rebuild;
    tools::Ref<tools::Storage> storage;
    {
        FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.ok());
        OpenStorageFile(storage, Wide(file.string()), &rebuild);
    }
    ASSERT_TRUE(storage);
    EXPECT_EQ(storage->GetError(), tools::kErrorNotStorage);
    EXPECT_EQ(rebuild.outcome, TwStorageRebuild::Outcome::kFailed);
    EXPECT_EQ(rebuild.error, std::make_error_code(std::errc::file_too_large)) << rebuild.error.message();
    EXPECT_EQ(Stat(file).st_ino, inode);
    EXPECT_EQ(ReadFile(file), bytes);
    EXPECT_EQ(Names(folder_), std::set<std::string>{"big.sto"});
}

// Other failures reach the caller as they are: no rebuild, nothing changed.
TEST_F(TwStorageFileTest, OtherErrorsAreLeftToTheCaller) {
    fs::create_directories(folder_ / "folder.sto");
    struct Case {
        const char* what;
        UString path;
        uint32_t error;
    };
    const Case cases[] = {
        {"a folder", Wide((folder_ / "folder.sto").string()), tools::kErrorNotAFile},
        {"missing folder", Wide((folder_ / "absent" / "x.sto").string()), tools::kErrorNotFound},
        {"empty path", UString(), tools::kErrorInvalidName},
        {"NUL in the path", Wide(folder_.string()) + UString(std::u16string(u"/a\0b.sto", 8)), tools::kErrorInvalidName},
    };
    const std::set<std::string> names = Names(folder_);
    for (const Case& c : cases) {
        TwStorageRebuild rebuild{TwStorageRebuild::Outcome::kFailed, std::make_error_code(std::errc::io_error)};
        tools::Ref<tools::Storage> storage;
        OpenStorageFile(storage, c.path, &rebuild);
        ASSERT_TRUE(storage) << c.what;
        EXPECT_EQ(storage->GetError(), c.error) << c.what << ": " << storage->GetErrorText();
        EXPECT_EQ(rebuild.outcome, TwStorageRebuild::Outcome::kNotTried) << c.what;
        EXPECT_EQ(Names(folder_), names) << c.what;
    }
    EXPECT_TRUE(fs::is_empty(folder_ / "folder.sto"));
}

}  // namespace
