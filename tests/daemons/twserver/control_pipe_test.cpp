// twserver under a watcher: it connects to the control pipe of its port
// and ends cleanly on byte 1 or when the watcher goes, after 3 and 2 alike.
#include "daemons/twserver/ServerControlPipe.h"
#include "platform/os2/daemon_pipe.h"
#include "platform/os2/program_start.h"
#include "tests/support/test_support.h"
#include "tests/support/twserver_process.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace {

namespace fs = std::filesystem;

// The twserver binary is looked for beside the running test binary: a test at /build/tests/x gives
// /build/tests/twserver. If the link can't be read the path is empty and the result is plain
// "twserver".
std::string ServerProgram() {
    std::error_code error;
    return (fs::read_symlink("/proc/self/exe", error).parent_path() / "twserver").string();
}

std::string FreePort() { return test_support::FreePort(); }

class ControlPipeTest : public ::testing::TestWithParam<std::vector<unsigned char>> {};

// The bytes the watcher sends before it closes its end; 1 or the close ends it.
INSTANTIATE_TEST_SUITE_P(Bytes, ControlPipeTest,
                         ::testing::Values(std::vector<unsigned char>{1}, std::vector<unsigned char>{},
                                           std::vector<unsigned char>{3, 2, 1}, std::vector<unsigned char>{3}));

TEST_P(ControlPipeTest, WatcherEndsTheServerCleanly) {
    test_support::TempFolder runtime("tw-cp-run");
    test_support::TempFolder work("tw-cp-work");
    ASSERT_TRUE(runtime.IsValid() && work.IsValid());
    ::setenv("XDG_RUNTIME_DIR", runtime.Text().c_str(), 1);
    fs::create_directories(work.Path() / "config");
    const std::string port = FreePort();

    // The watcher's pipe has to exist before the server starts, since the server is the side that
    // connects, using the port it gets with -p.
    os2::DaemonPipe watcher;
    ASSERT_EQ(watcher.Create(port), 0);
    const std::string output = work.In("server.out");
    // One file takes both output streams, so the text checks at the end find a line whichever
    // stream it was written to.
    const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    os2::Process server;
    ASSERT_FALSE(os2::StartProgram({.program = ServerProgram(),
                                    .arguments = {"-p", port, "-c", work.In("config"), "-d", work.In("data")},
                                    .standardOutput = out,
                                    .standardError = out,
                                    .nullInput = true},
                                   server));
    ::close(out);
    {
        // The block closes the watcher's end before the wait below. With {} and {3} no byte 1 is
        // sent, so this close is what ends the server.
        osl::StreamSocket connection;
        ASSERT_EQ(watcher.Accept(connection), 0);
        for (const unsigned char byte : GetParam()) ASSERT_EQ(connection.Write(&byte, 1), 1u);
    }
    // The output is read only after the server has ended, so its last line is in the file.
    const std::optional<os2::ExitStatus> status = server.Wait();
    std::ifstream in(output);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    ASSERT_TRUE(status && status->exited) << text;
    EXPECT_EQ(status->code, 0) << text;
    // A zero exit code alone would not show that the server had used the pipe.
    EXPECT_NE(text.find("twserver: control pipe connected"), std::string::npos) << text;
    EXPECT_NE(text.find("twserver: stopped"), std::string::npos) << text;
}

// The flag a broker asks before it takes a client: 3 clears it, 2 sets it.
TEST(ControlPipe, PauseAndContinueSwitchTakingClients) {
    test_support::TempFolder runtime("tw-cp-run");
    ASSERT_TRUE(runtime.IsValid());
    ::setenv("XDG_RUNTIME_DIR", runtime.Text().c_str(), 1);
    os2::DaemonPipe watcher;
    ASSERT_EQ(watcher.Create("4711"), 0);
    // Declared outside the block so that it outlives control.
    osl::StreamSocket connection;
    {
        ServerControlPipe control;
        // No pipe was created for 4712, so this fails, and the same object must still be able to
        // connect to 4711.
        EXPECT_FALSE(control.Connect("4712"));
        ASSERT_TRUE(control.Connect("4711"));
        ASSERT_EQ(watcher.Accept(connection), 0);
        EXPECT_TRUE(control.IsAcceptingClients());
        // Clients are taken at the start, so beginning with 3 makes each byte flip the flag:
        // false, true, false. A leading 2 would pass even if it were never read.
        for (const unsigned char byte : {3, 2, 3}) {
            ASSERT_EQ(connection.Write(&byte, 1), 1u);
            const bool expected = byte == 2;
            // The byte takes effect some time after the write, so the flag is polled. The deadline
            // turns a byte that has no effect into a failed check, not a hang.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (control.IsAcceptingClients() != expected && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::yield();
            }
            EXPECT_EQ(control.IsAcceptingClients(), expected) << int(byte);
        }
    }
    // Gone before the watcher's end closes: no stop is raised in this process.
}

}  // namespace
