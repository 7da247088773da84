/*
 * Checks named pipes between local processes: which names are accepted, the modes of the folder
 * and the socket file, a short exchange between both ends, and the check of the peer's user.
 * Client and server mostly run on one thread, which works because a connection waits in the
 * backlog until Accept takes it. For the user check a forked child connects under another user id.
 */
#include "platform/osl/local_pipe.h"

#include <gtest/gtest.h>
#include <sys/fsuid.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {

TEST(LocalPipe, NamesArePlainAndFitTheSocketPath) {
    struct Case {
        const char* name;
        bool valid;
    };
    const Case cases[] = {{"PAL_PIPE_8125", true}, {"", false},    {"a/b", false},
                          {"..", false},           {"x..y", false}, {"/abs", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(osl::LocalPipe::IsValidName(c.name), c.valid);
    }
    osl::LocalPipe pipe;
    // All 200 characters are allowed ones, but a Linux socket path holds only 108 bytes. The error
    // therefore differs from the EINVAL for a malformed name.
    EXPECT_EQ(pipe.Create(std::string(200, 'n'), true), ENAMETOOLONG);
    EXPECT_EQ(pipe.Create("a/b", true), EINVAL);
}

TEST(LocalPipe, FolderIsPrivateAndSocketIs0600) {
    std::string folder;
    ASSERT_EQ(osl::LocalPipe::RuntimeFolder(folder), 0);
    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    // The mask leaves the permission bits and drops the file type, which st_mode holds as well.
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    osl::LocalPipe pipe;
    ASSERT_EQ(pipe.Create("twosl_pipe_mode", true), 0);
    ASSERT_EQ(::stat((folder + "/twosl_pipe_mode").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    osl::StreamSocket client, server;
    ASSERT_EQ(osl::LocalPipe::Open("twosl_pipe_mode", true, client), 0);
    ASSERT_EQ(pipe.Accept(server), 0);
    ASSERT_EQ(client.Write("hi", 2), 2u);
    char got[2];
    EXPECT_EQ(server.Read(got, 2), 2u);
    pipe.Close();
    // Close also removes the socket file, so stat has to fail now.
    EXPECT_NE(::stat((folder + "/twosl_pipe_mode").c_str(), &info), 0);
}

// A child that connects to the socket path as another user: its effective
// user changes (what the peer check sees) while its file access stays root's
// (it may still enter the private folder), so only the peer check can turn
// it away.
pid_t ConnectAsOtherUser(const std::string& path) {
    const pid_t child = ::fork();
    if (child == 0) {
        // seteuid moves the file access user along with the effective one, so setfsuid has to come
        // after it to bring back root's access. The exit codes tell the parent what failed: 2 for
        // the change of user, 3 for the connection.
        if (::seteuid(65534) != 0) ::_exit(2);
        ::setfsuid(0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The added 1 copies the ending NUL; the path and its NUL must fit in sun_path.
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ::_exit(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 ? 0 : 3);
    }
    return child;
}

TEST(LocalPipe, RefusesAnotherUserUnlessTheCheckIsOff) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    std::string folder;
    ASSERT_EQ(osl::LocalPipe::RuntimeFolder(folder), 0);
    for (const bool checkUser : {true, false}) {
        SCOPED_TRACE(checkUser ? "checked" : "nouser");
        osl::LocalPipe pipe;
        ASSERT_EQ(pipe.Create("twosl_pipe_user", checkUser), 0);
        const pid_t child = ConnectAsOtherUser(folder + "/twosl_pipe_user");
        ASSERT_GT(child, 0);
        // The connection waits in the backlog after the child has gone.
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        // The connection succeeds in both rounds, because the user is checked only when Accept
        // takes it.
        ASSERT_EQ(WEXITSTATUS(status), 0);
        osl::StreamSocket server;
        EXPECT_EQ(pipe.Accept(server), checkUser ? EACCES : 0);
        // A refused peer must leave server without a usable socket.
        EXPECT_EQ(server.IsValid(), !checkUser);
    }
}

}  // namespace
