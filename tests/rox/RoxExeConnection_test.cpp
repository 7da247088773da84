#include "rox/RoxExeConnection.h"

#include "rox/RoxEnvironment.h"
#include "rox/RoxProgram.h"
#include "rox/RoxRequest.h"
#include "tests/rox/RoxCalculator.h"

#include <gtest/gtest.h>
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace {

// Whether user may run program (a build tree private to root is closed to
// other users).
bool CanRun(const passwd& user, const std::string& program) {
    // Done in a child because a process that gave up its user cannot take it back. The exit code
    // carries the answer: 0 can run, 1 cannot, 2 the user could not be taken on.
    const pid_t child = ::fork();
    if (child == 0) {
        // The user id goes last: once it is given up, the process may no longer change its groups.
        if (::setgroups(0, nullptr) != 0 || ::setgid(user.pw_gid) != 0 || ::setuid(user.pw_uid) != 0) ::_exit(2);
        ::_exit(::access(program.c_str(), X_OK) == 0 ? 0 : 1);
    }
    int status = 0;
    // A failed fork, a failed wait or a killed child all count as "cannot run".
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class RoxExeConnectionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RoxCalculator::Register(); }
    void SetUp() override { RoxProgram::SetFolder(TW_ROX_TEST_BIN); }
    void TearDown() override { RoxProgram::SetFolder({}); }

    // Passes the addresses of both operands and of the result. Without the one-way flag the call
    // waits for the reply, so sum is filled in when it returns.
    int Add(const RoxIfc& proxy, int32_t a, int32_t b, int32_t* sum) {
        void* values[] = {&a, &b, sum};
        return ROX_request(static_cast<RoxContext*>(proxy.object), RoxCalculator::kAdd, 0, values,
                           RoxCalculator::kAddCall, 3);
    }

    RoxEnvironment environment_{0};
};

TEST_F(RoxExeConnectionTest, TheProgramServesItsParentOverTheHandedSocket) {
    RoxConnection* server = environment_.RegisterServer("exe://rox_test_child|ROX_TEST_MARK=42");
    ASSERT_NE(server, nullptr);
    EXPECT_FALSE(server->IsOpen());  // nothing started by the probe
    RoxIfc proxy{nullptr, nullptr};
    ASSERT_EQ(environment_.CreateObject(server, "calc", &RoxCalculator::kKey, &proxy), 1);
    EXPECT_TRUE(server->IsOpen());
    int32_t sum = 0;
    EXPECT_EQ(Add(proxy, 40, 2, &sum), 1);
    EXPECT_EQ(sum, 42);
    // The same program answers the next name; its environment entry arrived.
    RoxIfc marked{nullptr, nullptr};
    EXPECT_EQ(environment_.CreateObject(server, "mark", &RoxCalculator::kKey, &marked), 1);
    // The child is running and reachable, so this failure is its answer to an unknown name.
    EXPECT_EQ(environment_.CreateObject(server, "none", &RoxCalculator::kKey, &marked), 0);
    EXPECT_EQ(environment_.DeregisterServer(server), 1);
}

TEST_F(RoxExeConnectionTest, WithoutTheEntryTheProgramKnowsNoMark) {
    RoxConnection* server = environment_.RegisterServer("exe://rox_test_child");
    ASSERT_NE(server, nullptr);
    RoxIfc marked{nullptr, nullptr};
    // The same request succeeds in the test above, so the entry in the URL is what makes the
    // difference.
    EXPECT_EQ(environment_.CreateObject(server, "mark", &RoxCalculator::kKey, &marked), 0);
}

TEST_F(RoxExeConnectionTest, ProgramsAndEntriesOutsideTheRulesAreRefused) {
    const std::string bin = TW_ROX_TEST_BIN;
    // In turn: a missing program, a path leaving the folder, a program that is not in the folder,
    // an absolute path elsewhere with arguments, loader variables in capitals and in small
    // letters, a variable name starting with a digit, an entry without an equals sign, and no
    // program at all.
    for (const std::string url : {"exe://rox_no_such_program", "exe://../bin/rox_test_child", "exe://sh",
                                  "exe:///bin/sh -c true", "exe://rox_test_child|LD_PRELOAD=x.so",
                                  "exe://rox_test_child|ld_library_path=/tmp", "exe://rox_test_child|1A=b",
                                  "exe://rox_test_child|NOVALUE", "exe://"}) {
        SCOPED_TRACE(url);
        EXPECT_EQ(environment_.RegisterServer(url), nullptr);
    }
    // An absolute name of a program right in the bin folder is taken.
    EXPECT_NE(environment_.RegisterServer("exe://" + bin + "/rox_test_child"), nullptr);
}

TEST_F(RoxExeConnectionTest, AStartUnderALogOnRunsAsThatUserOrNotAtAll) {
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    RoxExeConnection connection(environment_, "exe://rox_test_child", "nobody");
    // Opening succeeds even without the right to switch users; a refusal comes only when a name is
    // resolved.
    ASSERT_TRUE(connection.Open());
    RoxIfc proxy{nullptr, nullptr};
    const std::string asUser = "uid:" + std::to_string(nobody->pw_uid);
    // Only root can start a program as someone else. Any other user must get a refusal, not a
    // child running under the caller's own account.
    if (::geteuid() != 0) {
        EXPECT_EQ(connection.Resolve(asUser.c_str(), RoxCalculator::kKey, &proxy), RoxConnection::kNotFound);
        EXPECT_FALSE(connection.IsOpen());  // nothing started
        return;
    }
    // If nobody cannot even execute the file, a failed start would say nothing about the log-on.
    if (!CanRun(*nobody, std::string(TW_ROX_TEST_BIN) + "/rox_test_child")) {
        GTEST_SKIP() << "the build tree is closed to nobody";
    }
    EXPECT_EQ(connection.Resolve(asUser.c_str(), RoxCalculator::kKey, &proxy), RoxConnection::kFound);
}

}  // namespace
