/*
 * Exercises a named local socket between processes: Create listens below the runtime folder, Open
 * and OpenForUser connect to it, and Accept lets a peer in or turns it away by its user. SetUp
 * points XDG_RUNTIME_DIR at a temporary folder, which must happen before a pipe is created. The
 * tests that involve a second user fork a child and need root, so they are skipped otherwise. Such
 * a child tells its result by its exit code, where 0 is success and each other number marks the
 * step that failed.
 */
#include "platform/os2/daemon_pipe.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <sys/fsuid.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

// Must differ from root's id 0. It serves as group id too, and the id after it stands for a user
// without a runtime folder.
constexpr uid_t kOtherUser = 65534;

class DaemonPipeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(runtime_.IsValid());
        ::setenv("XDG_RUNTIME_DIR", runtime_.Text().c_str(), 1);
    }
    // The patterns outlive a single pipe, so they are cleared to keep one test from steering the
    // next.
    void TearDown() override { os2::SetUserRuntimeFolderPatterns({}); }

    test_support::TempFolder runtime_{"tw-daemon-pipe"};
};

TEST_F(DaemonPipeTest, SocketIs0600AndCarriesBytes) {
    os2::DaemonPipe pipe;
    ASSERT_EQ(pipe.Create("twtest"), 0);
    struct stat info {};
    ASSERT_EQ(::stat((runtime_.Text() + "/quorvel/PAL_PIPE_twtest").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    osl::StreamSocket client, server;
    // Connecting works before Accept because the listening socket queues the connection, so one
    // thread can play both sides.
    ASSERT_EQ(os2::DaemonPipe::Open("twtest", client), 0);
    ASSERT_EQ(pipe.Accept(server), 0);
    ASSERT_EQ(client.Write("hi", 2), 2u);
    char got[2];
    EXPECT_EQ(os2::ReadWithin(server, got, 2, 1000), 2u);
    EXPECT_EQ(std::string(got, 2), "hi");

    EXPECT_EQ(os2::DaemonPipe::Open("nobody-listens", client), ENOENT);
    // The first pipe still holds the name, so even the same object cannot create it again.
    EXPECT_EQ(pipe.Create("twtest"), EBUSY);
    os2::DaemonPipe bad;
    // A slash would turn the name into a path to another folder.
    EXPECT_EQ(bad.Create("a/b"), EINVAL);
    EXPECT_EQ(os2::DaemonPipe::PipeName(""), "");
}

TEST_F(DaemonPipeTest, ReadWithinStopsAtTheLimitAndTakesPieces) {
    osl::StreamSocket a, b;
    ASSERT_EQ(osl::StreamSocket::Pair(a, b), 0);
    std::thread writer([&] {
        // Single bytes may arrive in several pieces, and ReadWithin has to gather them until it
        // has all 6.
        for (char c : std::string("pieces")) ASSERT_EQ(a.Write(&c, 1), 1u);
    });
    char got[6];
    EXPECT_EQ(os2::ReadWithin(b, got, 6, 5000), 6u);
    writer.join();
    EXPECT_EQ(std::string(got, 6), "pieces");
    // Nothing more comes: the read gives up with what it has.
    EXPECT_EQ(os2::ReadWithin(b, got, 1, 50), 0u);
}

// A child that connects to path with its effective user set to another one
// while its file access stays root's, so only the peer check can refuse it.
pid_t ConnectAsOtherUser(const std::string& path) {
    // The parent gets the child's id back, or -1 if the fork failed. The child never returns from
    // here: it exits with 2, 3 or 4 for a failed user change, a failed connect or an unexpected
    // read.
    const pid_t child = ::fork();
    if (child == 0) {
        // Changing the effective user moves the file access id as well, so setfsuid has to come
        // second to bring that one back to 0.
        if (::seteuid(kOtherUser) != 0) ::_exit(2);
        ::setfsuid(0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // Copies the ending zero too; the path must fit in sun_path together with it.
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) ::_exit(3);
        // Closed unanswered: the first read sees the end.
        char c;
        ::_exit(::read(fd, &c, 1) == 0 ? 0 : 4);
    }
    return child;
}

TEST_F(DaemonPipeTest, PeerOfAnotherUserIsClosedUnanswered) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    os2::DaemonPipe pipe;
    ASSERT_EQ(pipe.Create("twtest"), 0);
    const pid_t child = ConnectAsOtherUser(runtime_.Text() + "/quorvel/PAL_PIPE_twtest");
    ASSERT_GT(child, 0);
    osl::StreamSocket server;
    // Waits for the child's connection, then closes it. The child's read returns 0 at that point,
    // which lets it exit with 0.
    EXPECT_EQ(pipe.Accept(server), EACCES);
    EXPECT_FALSE(server.IsValid());
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// A manager running as another user in its own runtime folder: root finds
// the folder through the user and may talk to it.
TEST_F(DaemonPipeTest, RootFindsTheFolderOfTheManagersUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    // Lets the other user pass through this folder to reach its own one below.
    ASSERT_EQ(::chmod(runtime_.Text().c_str(), 0755), 0);
    const std::string userRuntime = runtime_.Text() + "/u" + std::to_string(kOtherUser);
    ASSERT_EQ(::mkdir(userRuntime.c_str(), 0700), 0);
    ASSERT_EQ(::chown(userRuntime.c_str(), kOtherUser, kOtherUser), 0);
    // The child writes a byte here once it listens; without it the parent could try to connect
    // before the socket exists.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ready[0]);
        // The group goes first, because after setuid the process no longer has the right to change
        // it.
        if (::setgid(kOtherUser) != 0 || ::setuid(kOtherUser) != 0) ::_exit(2);
        ::setenv("XDG_RUNTIME_DIR", userRuntime.c_str(), 1);
        os2::DaemonPipe manager;
        if (manager.Create("twtest") != 0) ::_exit(3);
        if (::write(ready[1], "r", 1) != 1) ::_exit(4);
        osl::StreamSocket client;
        if (manager.Accept(client) != 0) ::_exit(5);  // root is let in
        ::_exit(client.Write("ok", 2) == 2 ? 0 : 6);
    }
    ::close(ready[1]);
    char c;
    // If the child exits early, no write end is left open, so the read returns 0 and the test
    // fails instead of hanging.
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::close(ready[0]);

    // The user id takes the place of %u, which gives "/u65534/quorvel" below the temporary folder.
    os2::SetUserRuntimeFolderPatterns({runtime_.Text() + "/u%u/quorvel"});
    std::string folder;
    ASSERT_EQ(os2::FindUserRuntimeFolder(kOtherUser, folder), 0);
    EXPECT_EQ(folder, userRuntime + "/quorvel");
    EXPECT_EQ(os2::FindUserRuntimeFolder(kOtherUser + 1, folder), ENOENT);

    osl::StreamSocket socket;
    ASSERT_EQ(os2::DaemonPipe::OpenForUser("twtest", kOtherUser, socket), 0);
    char got[2];
    EXPECT_EQ(os2::ReadWithin(socket, got, 2, 10000), 2u);
    EXPECT_EQ(std::string(got, 2), "ok");
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    // A folder others may enter is not taken for the user's.
    ASSERT_EQ(::chmod((userRuntime + "/quorvel").c_str(), 0755), 0);
    // Gives the same error as a folder that does not exist.
    EXPECT_EQ(os2::FindUserRuntimeFolder(kOtherUser, folder), ENOENT);
}

}  // namespace
