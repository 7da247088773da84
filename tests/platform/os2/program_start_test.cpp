/*
 * Starts real programs through StartProgram and checks what reaches them: arguments, environment,
 * sockets, working folder, input and user. Most checks of output go through RunCapturing, which
 * puts the child's output on a pipe, reads it to the end and then waits for the status. Others
 * hold the Process themselves to test signals, waiting and reaping. Refused starts are told apart
 * by their error code. FindInPath, which looks a program up in a list of folders, is tested here
 * as well.
 */
#include "platform/os2/program_start.h"
#include "platform/os2/error.h"
#include "platform/os2/handed_socket.h"
#include "platform/os2/profile_name.h"

#include "platform/osl/stream_socket.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <string>
#include <vector>
#include <sys/wait.h>

namespace {

// The helper program has to lie in the same folder as this test program, since its path is made by
// replacing the last part of our own.
std::string ChildProgram() {
    const std::string self = os2::GetProgramPath();
    return self.substr(0, self.rfind('/')) + "/os2_test_child";
}

// Runs start with its standard output on a pipe; the output and the status.
struct Outcome {
    std::error_code error;
    std::string output;
    os2::ExitStatus status;
};

// Takes start by value because it overwrites standardOutput. If the pipe or the start fails, error
// is set and status keeps its default, so callers check error first.
Outcome RunCapturing(os2::ProgramStart start) {
    Outcome run;
    int out[2];
    // O_CLOEXEC keeps both pipe ends from passing to the child by themselves; the write end gets
    // there only as its standard output.
    if (::pipe2(out, O_CLOEXEC) != 0) {
        run.error = {errno, std::generic_category()};
        return run;
    }
    start.standardOutput = out[1];
    os2::Process process;
    run.error = os2::StartProgram(start, process);
    ::close(out[1]);
    // The parent's write end is closed before this loop, or read would never report the end of the
    // output. Reading everything before Wait matters too: a child that writes more than the pipe
    // holds would block, and Wait would never return.
    char buffer[256];
    ssize_t n;
    while ((n = ::read(out[0], buffer, sizeof buffer)) > 0) run.output.append(buffer, static_cast<size_t>(n));
    ::close(out[0]);
    if (!run.error) run.status = process.Wait().value_or(os2::ExitStatus{});
    return run;
}

TEST(StartProgram, PassesTheArgvLiterallyWithoutAShell) {
    // printf repeats its format for each argument left over, so every argument comes out followed
    // by "|". A shell would have expanded $HOME, the backquotes and the star, and split at the
    // semicolon.
    const Outcome run = RunCapturing({.program = "/usr/bin/printf",
                                  .arguments = {"%s|", "a b", "$HOME", ";ls", "`id`", "*"}});
    ASSERT_FALSE(run.error) << run.error.message();
    EXPECT_EQ(run.output, "a b|$HOME|;ls|`id`|*|");
    EXPECT_TRUE(run.status.exited);
    EXPECT_EQ(run.status.code, 0);
}

TEST(StartProgram, AddsEnvironmentEntriesAndRefusesBadOnes) {
    ::setenv("TW_START_REPLACED", "old", 1);
    // TW_START_REPLACED is set in the parent and given twice here. The last entry has to win over
    // both the inherited value and the earlier entry.
    const Outcome run = RunCapturing({.program = "/usr/bin/env",
                                  .environment = {"TW_START_ADDED=a b=c", "TW_START_REPLACED=first",
                                                  "TW_START_REPLACED=new"}});
    ASSERT_FALSE(run.error) << run.error.message();
    // The leading "\n" ties the match to the start of a line, so a longer name that ends in the
    // same text cannot satisfy it.
    EXPECT_NE(run.output.find("\nTW_START_ADDED=a b=c\n"), std::string::npos);
    EXPECT_NE(run.output.find("\nTW_START_REPLACED=new\n"), std::string::npos);
    EXPECT_EQ(run.output.find("TW_START_REPLACED=old"), std::string::npos);
    EXPECT_EQ(run.output.find("TW_START_REPLACED=first"), std::string::npos);

    // Refused are names that begin with LD_ in any mix of cases, begin with a digit, are empty, or
    // contain a blank or "-", and also entries without "=" or with a NUL. The explicit length 4
    // keeps the NUL and the "b" after it in the string.
    const std::string bad[] = {"LD_PRELOAD=/tmp/x.so", "ld_library_path=/tmp", "Ld_AUDIT=x", "1NAME=x",
                               "A B=x", "=x", "NOEQUALS", std::string("A=\0b", 4), "A-B=x"};
    for (const std::string& entry : bad) {
        SCOPED_TRACE(entry);
        EXPECT_FALSE(os2::IsValidEnvironmentEntry(entry));
        os2::Process process;
        // A bad entry stops the whole start rather than being dropped, so process stays invalid.
        EXPECT_EQ(os2::StartProgram({.program = "/usr/bin/true", .environment = {entry}}, process),
                  os2::MakeError(os2::Error::kBadEnvironment));
        EXPECT_FALSE(process.IsValid());
    }
    // LD_ counts only at the start of the name, and an empty value is allowed.
    EXPECT_TRUE(os2::IsValidEnvironmentEntry("_LD_OK=1"));
    EXPECT_TRUE(os2::IsValidEnvironmentEntry("EMPTY="));
}

TEST(StartProgram, HandsTheSocketAsDescriptorThreeAndNothingElse) {
    osl::StreamSocket parent;
    os2::HandedSocket child;
    ASSERT_EQ(os2::HandedSocket::CreatePair(parent, child), 0);
    os2::Process process;
    ASSERT_FALSE(os2::StartProgram({.program = ChildProgram(), .arguments = {"echo-socket"},
                                    .handedSocket = child.Descriptor()},
                                   process));
    // Once the child is running, the parent gives up its copy of the child's end. Otherwise the
    // stream would stay open after the child's death, and the Read below could wait forever.
    child.Close();
    const std::string hello = "hello\n";
    ASSERT_EQ(parent.Write(hello.data(), hello.size()), hello.size());
    // "echo:hello\n" has 11 characters; the twelfth byte stays zero and ends the string.
    char reply[12] = {};
    ASSERT_EQ(parent.Read(reply, 11), 11u);
    EXPECT_EQ(std::string(reply), "echo:hello\n");
    const auto status = process.Wait();
    ASSERT_TRUE(status);
    EXPECT_EQ(status->code, 0);

    // A descriptor the parent left inheritable does not leak into the child.
    const int leaky = ::dup(STDIN_FILENO);
    // dup leaves close-on-exec off for the new descriptor, so only StartProgram itself can keep it
    // from the child.
    ASSERT_GE(leaky, 0);
    osl::StreamSocket a;
    os2::HandedSocket b;
    ASSERT_EQ(os2::HandedSocket::CreatePair(a, b), 0);
    const Outcome run = RunCapturing({.program = ChildProgram(), .arguments = {"descriptors"},
                                  .handedSocket = b.Descriptor()});
    ::close(leaky);
    ASSERT_FALSE(run.error) << run.error.message();
    // 0 to 2 are the standard streams and 3 is the handed socket. A higher number would be the
    // leaky descriptor or some other one of the parent's.
    EXPECT_EQ(run.output, "0 1 2 3\n");
}

// Further sockets follow the first without a gap; the child takes them all
// at once.
TEST(StartProgram, HandsFurtherSocketsAfterTheFirst) {
    std::vector<osl::StreamSocket> parents(3);
    std::vector<os2::HandedSocket> children(3);
    for (size_t i = 0; i < 3; ++i) ASSERT_EQ(os2::HandedSocket::CreatePair(parents[i], children[i]), 0);
    os2::Process process;
    ASSERT_FALSE(os2::StartProgram({.program = ChildProgram(),
                                    .arguments = {"number-sockets"},
                                    .handedSocket = children[0].Descriptor(),
                                    .furtherHandedSockets = {children[1].Descriptor(), children[2].Descriptor()}},
                                   process));
    for (os2::HandedSocket& child : children) child.Close();
    for (size_t i = 0; i < 3; ++i) {
        char text[4] = {};
        ASSERT_EQ(parents[i].Read(text, 3), 3u);
        // Each parent end reads its own index and the total, "1/3" for the second one, which shows
        // that the order of furtherHandedSockets is kept.
        EXPECT_EQ(std::string(text), std::to_string(i) + "/3");
    }
    const auto status = process.Wait();
    ASSERT_TRUE(status);
    EXPECT_EQ(status->code, 0);
    // Without a first one there is no place for them.
    EXPECT_TRUE(os2::StartProgram({.program = ChildProgram(),
                                   .arguments = {"number-sockets"},
                                   .furtherHandedSockets = {parents[0].Descriptor()}},
                                  process));
}

TEST(StartProgram, RefusesWhatIsNotAnAbsoluteProgram) {
    os2::Process process;
    // There is no search along PATH: a bare "true" is refused although such a program exists.
    EXPECT_EQ(os2::StartProgram({.program = "true"}, process), os2::MakeError(os2::Error::kBadProgram));
    EXPECT_EQ(os2::StartProgram({.program = ""}, process), os2::MakeError(os2::Error::kBadProgram));
    // An absolute path passes the check of its form, so here the error is the system's own for a
    // missing file, not kBadProgram.
    EXPECT_EQ(os2::StartProgram({.program = "/nonexistent/program"}, process),
              std::make_error_code(std::errc::no_such_file_or_directory));
    EXPECT_FALSE(process.IsValid());
}

TEST(StartProgram, ReportsHowTheChildEnded) {
    os2::Process process;
    ASSERT_FALSE(os2::StartProgram({.program = "/usr/bin/sleep", .arguments = {"1000"}}, process));
    // The child sleeps far longer than the test runs, so TryWait has to come back empty instead of
    // blocking.
    EXPECT_FALSE(process.TryWait().has_value());
    ASSERT_EQ(process.Signal(SIGKILL), 0);
    const auto status = process.Wait();
    ASSERT_TRUE(status);
    // A child ended by a signal has exited false and the number in signal; code means something
    // only when exited is true, as with /usr/bin/false below.
    EXPECT_FALSE(status->exited);
    EXPECT_EQ(status->signal, SIGKILL);
    EXPECT_FALSE(process.Wait().has_value());  // nothing left to wait for

    // After a finished Wait the same Process can be used for another start.
    ASSERT_FALSE(os2::StartProgram({.program = "/usr/bin/false"}, process));
    const auto failed = process.Wait();
    ASSERT_TRUE(failed);
    EXPECT_TRUE(failed->exited);
    EXPECT_EQ(failed->code, 1);
}

// Gives (uid_t)-1 for an unknown user, so callers have to check for that value before using the
// result.
uid_t UidOf(const char* user) {
    const passwd* entry = ::getpwnam(user);
    return entry != nullptr ? entry->pw_uid : static_cast<uid_t>(-1);
}

TEST(StartProgram, FolderEnvironmentAndInputAreTheChilds) {
    // The folder is read before and after the start, because workingFolder must change the child's
    // folder and leave the parent's alone.
    char here[PATH_MAX];
    ASSERT_NE(::getcwd(here, sizeof here), nullptr);
    Outcome run = RunCapturing({.program = "/usr/bin/pwd", .workingFolder = "/usr"});
    ASSERT_FALSE(run.error) << run.error.message();
    EXPECT_EQ(run.output, "/usr\n");
    char after[PATH_MAX];
    ASSERT_NE(::getcwd(after, sizeof after), nullptr);
    EXPECT_STREQ(after, here);

    // Without inheritance the child's environment is exactly the given entries, so the whole
    // output can be compared.
    run = RunCapturing({.program = "/usr/bin/env", .environment = {"TW_ONLY=1"}, .inheritEnvironment = false});
    ASSERT_FALSE(run.error) << run.error.message();
    EXPECT_EQ(run.output, "TW_ONLY=1\n");

    // "readlink -f" follows the child's descriptor 0 to the file behind it, which shows what its
    // input really is.
    run = RunCapturing({.program = "/usr/bin/readlink", .arguments = {"-f", "/proc/self/fd/0"}, .nullInput = true});
    ASSERT_FALSE(run.error) << run.error.message();
    EXPECT_EQ(run.output, "/dev/null\n");

    os2::Process process;
    // A working folder that cannot be entered makes the start itself fail; the program does not
    // run in the old folder instead.
    EXPECT_TRUE(os2::StartProgram({.program = "/usr/bin/true", .workingFolder = "/no/such/folder"}, process));
}

TEST(StartProgram, BackgroundChildIsReapedByItsOwnThread) {
    os2::Process process;
    ASSERT_FALSE(os2::StartProgram({.program = "/usr/bin/false", .newSession = true}, process));
    // The id is taken first because ReapInBackground leaves process invalid; from then on the
    // ChildEnd stands for the child.
    const pid_t pid = process.GetId();
    std::shared_ptr<os2::ChildEnd> end = process.ReapInBackground();
    ASSERT_NE(end, nullptr);
    EXPECT_FALSE(process.IsValid());
    EXPECT_EQ(end->GetId(), pid);
    const os2::ExitStatus status = end->Wait();
    EXPECT_TRUE(status.exited);
    EXPECT_EQ(status.code, 1);
    // The child has already been reaped, so waitpid has nothing to collect and gives -1 instead of
    // 0.
    EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), -1);
    // The status is kept after Wait and can be asked for again.
    EXPECT_EQ(end->TryGet().value().code, 1);
}

TEST(FindInPath, TakesTheFirstRegularFileInAnAbsoluteFolder) {
    ::setenv("TW_FIND", "relative::/no/such:/usr/bin:/bin", 1);
    // The relative, empty and missing folders come first in the list and are passed over. A name
    // that has a slash or is empty is not looked up, and an unset variable finds nothing.
    EXPECT_EQ(os2::FindInPath("env", "TW_FIND"), std::optional<std::string>("/usr/bin/env"));
    EXPECT_FALSE(os2::FindInPath("bin/env", "TW_FIND"));
    EXPECT_FALSE(os2::FindInPath("", "TW_FIND"));
    EXPECT_FALSE(os2::FindInPath("tw-not-there", "TW_FIND"));
    EXPECT_FALSE(os2::FindInPath("env", "TW_FIND_UNSET"));
    ::unsetenv("TW_FIND");
}

// A ".." in a folder of the list is read as the kernel reads it: after a
// link it leaves the folder the link led to. A link named last keeps its
// name.
TEST(FindInPath, ReadsADotDotAfterALinkAsTheKernelDoes) {
    // lnk2 lies in "other" but leads to real/sub. Read as text, "other/lnk2/.." is "other"; read
    // by the kernel it is "real". Both folders hold a "prog", so the path that comes back tells
    // which reading was used.
    test_support::TempFolder folder("tw-find");
    ASSERT_TRUE(folder.IsValid());
    std::filesystem::create_directories(folder.Path() / "real" / "sub");
    std::filesystem::create_directories(folder.Path() / "other");
    std::filesystem::create_directory_symlink(folder.Path() / "real" / "sub", folder.Path() / "other" / "lnk2");
    folder.Write("real/prog", "");
    folder.Write("other/prog", "");
    folder.Write("other/only-lexical", "");
    std::filesystem::create_symlink(folder.Path() / "real" / "prog", folder.Path() / "real" / "role");
    const std::string list = folder.In("other/lnk2/..");
    const test_support::ScopedEnvironment find("TW_FIND", list.c_str());
    // The temporary folder's own path may go through a link, so the expected path is resolved as
    // well.
    const std::string real = std::filesystem::canonical(folder.Path() / "real").string();
    EXPECT_EQ(os2::FindInPath("prog", "TW_FIND"), std::optional<std::string>(real + "/prog"));
    // "role" is a link to "prog", yet the result ends in "/role": links are resolved in the
    // folder, not in the last name.
    EXPECT_EQ(os2::FindInPath("role", "TW_FIND"), std::optional<std::string>(real + "/role"));
    // This file exists only in "other", so finding it would mean that ".." had been cut out as
    // text.
    EXPECT_FALSE(os2::FindInPath("only-lexical", "TW_FIND"));
}

TEST(StartProgram, RunsAsAnotherUserOnlyWhenUsersCanBeSwitched) {
    os2::Process process;
    // Without root only the refusal can be tested, so the rest of the test is left out.
    if (::geteuid() != 0) {
        EXPECT_EQ(os2::StartProgram({.program = "/usr/bin/id", .user = "nobody"}, process),
                  os2::MakeError(os2::Error::kCannotSwitchUser));
        return;
    }
    const uid_t nobody = UidOf("nobody");
    ASSERT_NE(nobody, static_cast<uid_t>(-1));
    const Outcome run = RunCapturing({.program = "/usr/bin/id", .arguments = {"-u"}, .user = "nobody"});
    ASSERT_FALSE(run.error) << run.error.message();
    EXPECT_EQ(run.output, std::to_string(nobody) + "\n");

    EXPECT_EQ(os2::StartProgram({.program = "/usr/bin/id", .user = "no-such-user-here"}, process),
              os2::MakeError(os2::Error::kUnknownUser));
    // With root and a known user, a helper folder that does not exist has to be reported rather
    // than the program started.
    os2::SetRunAsHelperFolder("/nonexistent");
    EXPECT_EQ(os2::StartProgram({.program = "/usr/bin/id", .user = "nobody"}, process),
              os2::MakeError(os2::Error::kRunAsHelperMissing));
    // Clears the folder so that the check below meets the loss of root and not a missing helper.
    // There, exit code 2 means that setuid failed, 1 that the start gave another result, and 0
    // that it was refused as expected. The child process gives up root so that this one keeps it.
    os2::SetRunAsHelperFolder({});

    // Once the process has given up root it cannot switch users any more.
    EXPECT_EXIT(
        {
            if (::setuid(nobody) != 0) ::_exit(2);
            os2::Process p;
            ::_exit(os2::StartProgram({.program = "/usr/bin/id", .user = "nobody"}, p) ==
                            os2::MakeError(os2::Error::kCannotSwitchUser)
                        ? 0
                        : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
