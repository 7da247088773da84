/*
 * Pins down which program paths DaemonProgram::Locate resolves to an executable lying directly in
 * the configured folder. The fixture builds one folder to serve as that folder and another outside
 * it, joined by symbolic links in both directions, and sets the first with SetFolder before each
 * test. A table of paths then goes through Locate, and each hit must come back as the same
 * canonical path. The last test clears the setting and checks that the running program's own
 * folder takes its place.
 */
#include "daemons/qdaemon/DaemonProgram.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace {

class DaemonProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(bin_.IsValid());
        ASSERT_TRUE(other_.IsValid());
        for (const char* name : {"qadmind", "plain"}) {
            ::chmod(bin_.Write(name, "#!/bin/sh\n").c_str(), name == std::string_view("plain") ? 0644 : 0755);
        }
        ::chmod(other_.Write("outside", "#!/bin/sh\n").c_str(), 0755);
        std::filesystem::create_directory(bin_ / "sub");
        ::chmod(bin_.Write("sub/inner", "#!/bin/sh\n").c_str(), 0755);
        std::filesystem::create_symlink(other_ / "outside", bin_ / "escape");
        std::filesystem::create_symlink(bin_ / "qadmind", other_ / "inward");
        DaemonProgram::SetFolder(bin_.Text());
    }
    // SetFolder is static, so its setting outlives the fixture; clearing it keeps a deleted
    // temporary folder from reaching the next test.
    void TearDown() override { DaemonProgram::SetFolder({}); }

    test_support::TempFolder bin_{"tw-qd-bin"};
    test_support::TempFolder other_{"tw-qd-other"};
};

TEST_F(DaemonProgramTest, OnlyExecutableFilesRightInTheBinFolderAreStarted) {
    // Locate answers with links resolved, so the expected path is made canonical too, in case the
    // temporary folder itself lies behind a link.
    const std::string inBin = std::filesystem::canonical(bin_ / "qadmind").string();
    struct Case {
        std::string path;
        bool found;
    };
    // The last path passes its length, 9: seven letters, a zero byte and an x. Without the length
    // the string would end at the zero and equal the valid plain name.
    const Case cases[] = {
        {inBin, true},
        {"qadmind", true},                         // a plain name resolves in the folder
        {bin_.In("sub/../qadmind"), true},
        {other_.In("inward"), true},                // a link from elsewhere to a program of the folder
        {bin_.In("plain"), false},                  // not executable
        {bin_.In("sub/inner"), false},              // below the folder
        {bin_.In("escape"), false},                 // a link in the folder that leads out
        {other_.In("outside"), false},
        {bin_.In("missing"), false},
        {bin_.In("sub"), false},
        {"sub/inner", false},
        {"..", false},
        {"/bin/sh", false},
        {"", false},
        {std::string("qadmind\0x", 9), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const std::optional<std::string> found = DaemonProgram::Locate(c.path);
        EXPECT_EQ(found.has_value(), c.found);
        if (found) {
            EXPECT_EQ(*found, inBin);
        }
    }
}

TEST_F(DaemonProgramTest, DefaultFolderIsTheRunningProgramsOwn) {
    DaemonProgram::SetFolder({});
    char self[4096] = {};
    // readlink adds no terminating zero; the buffer starts zeroed and one byte is held back, so
    // the text stays terminated.
    ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
    EXPECT_EQ(DaemonProgram::GetFolder(), std::filesystem::path(self).parent_path().string());
    EXPECT_EQ(DaemonProgram::Locate(self), std::filesystem::canonical(self).string());
}

}  // namespace
