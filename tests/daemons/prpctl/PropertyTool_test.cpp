// The property tool against a real qdaemon with a daemon profile of its own:
// its commands as a table of arguments, output and exit code; the right to
// administrate; the script file beside the program, run as the program.
#include "daemons/manager/AdministrationRight.h"
#include "daemons/prpctl/PropertyTool.h"
#include "daemons/skeleton/DaemonPropertyAccessor.h"
#include "daemons/skeleton/DaemonRegistry.h"
#include "tests/daemons/manager_test_support.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

namespace {

// Runs the property tool against a real daemon manager and checks the printed text and the exit
// code of each call. The fixture writes a profile with two daemons, and its tests decide whether
// the manager is started. Tables of calls run the tool in process, and one test runs the built
// program as a process of its own. Calls of one test share one profile, so their order counts: a
// later one reads what an earlier one wrote. Together the results fix the order of the tool's
// checks: the right, the arguments, the script file, then the manager.
const std::string kBin = TW_QDAEMON_BIN;
const std::string kProgram = TW_PRPCTL;
const std::string kUsage = "Usage: prpctl [set|get] nameOfDaemon nameOfProperty value\n";
const std::string kNoRights = "Security violation! You have no rights to administrate.\n";
const std::string kNoManager = "daemon manager is not running\n";

// One call of the tool and its outcome. The code is 0 when the command was done, 1 when it was
// refused or failed, and 2 when the arguments do not fit the usage.
struct Case {
    std::vector<std::string> arguments;
    std::string out;
    int code;
};

class PropertyToolTest : public ::testing::Test {
protected:
    // A fatal failure here keeps gtest from running the test body, so no test goes on with an
    // invalid manager_. The Port of 9000 is what a test reads as long as no set has succeeded.
    void SetUp() override {
        ASSERT_TRUE(manager_.IsValid());
        manager_.WriteProfile({{"qadmind", "Port=9000\n"}, {"qschdled", ""}});
    }
    // The forced right is set through a static call and would outlive the fixture object. gtest
    // runs TearDown after a failed assertion too, so the next test does not inherit the answer.
    void TearDown() override { AdministrationRight::ForceForTesting(std::nullopt); }

    // Builds a new tool for each call, as a new run of the program would, so calls can pass
    // something on only outside the tool, as through the profile. The script path is handed over
    // whether or not the test has written that file.
    std::pair<std::string, int> Run(const std::vector<std::string>& arguments) {
        std::string out;
        const int code = PropertyTool(manager_.Work().In("prpctl.scr")).Run(arguments, out);
        return {out, code};
    }
    void Check(const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            std::string trace;
            // Some values are as long as kMaxDaemonText + 1, so each argument is cut to 40
            // characters to keep the trace of a failure readable.
            for (const std::string& a : c.arguments) trace += "'" + a.substr(0, 40) + "' ";
            SCOPED_TRACE(trace);
            EXPECT_EQ(Run(c.arguments), std::pair(c.out, c.code));
        }
    }

    process_test::ManagerProcess manager_{kBin};
};

TEST_F(PropertyToolTest, CommandsPrintAndEndAsTabled) {
    ASSERT_TRUE(manager_.Start());
    // The two lengths lie on either side of the limit: kMaxDaemonText characters are stored and
    // read back whole, one more is refused, and the get after the refusal still finds the earlier
    // value.
    const std::string longest(kMaxDaemonText, 'v');
    const std::string tooLong(kMaxDaemonText + 1, 'v');
    // The first set replaces the profile's 9000, and the gets after it depend on that. An entry
    // with an empty value is still an entry: reading it prints a bare newline with code 0, while a
    // missing key prints a message with code 1.
    Check({
        {{"set", "qadmind", "Port", "8120"}, "ok\n", 0},
        {{"get", "qadmind", "Port"}, "8120\n", 0},
        {{"get", "qadmind", "port"}, "8120\n", 0},  // keys compare without regard to case
        {{"get", "qadmind", "NoSuchKey"}, "No entry with name NoSuchKey found.\n", 1},
        {{"set", "x", "a", "b"}, "No profile for daemon x!\n", 1},
        {{"get", "x", "a"}, "No profile for daemon x!\n", 1},
        {{"set", "qadmind", "Port"}, kUsage, 2},
        {{"set", "qadmind", "Port", "8120", "more"}, kUsage, 2},
        {{"get", "qadmind"}, kUsage, 2},
        {{"script"}, kUsage, 2},
        {{"SET", "qadmind", "Port", "1"}, kUsage, 2},
        {{}, kUsage, 2},
        // A value is never cut: one over the pipe's text limit is refused.
        {{"set", "qadmind", "Note", longest}, "ok\n", 0},
        {{"get", "qadmind", "Note"}, longest + "\n", 0},
        {{"set", "qadmind", "Note", tooLong}, "Could not set entry Note to value " + tooLong + ".\n", 1},
        {{"get", "qadmind", "Note"}, longest + "\n", 0},
        // No key the profile would misread, and not the manager's description.
        {{"set", "qadmind", "a=b", "c"}, "Could not set entry a=b to value c.\n", 1},
        {{"set", "qadmind", "Identifier", "other"}, "Could not set entry Identifier to value other.\n", 1},
        {{"set", "qadmind", "Empty", ""}, "ok\n", 0},
        {{"get", "qadmind", "Empty"}, "\n", 0},
    });
    // The daemon reads what the tool wrote.
    DaemonPropertyAccessor accessor("qadmind");
    // Goes round the tool's own get: the accessor must find 8120 itself, since its fallback here
    // is 0.
    EXPECT_EQ(accessor.GetNumber("Port", 0), 8120u);
    EXPECT_NE(manager_.ReadProfile().find("Path=" + kBin + "/qdaemon_fake"), std::string::npos);
}

// A moved installation is pointed at its programs again: "Path" takes the
// absolute name of an executable program in the running manager's folder,
// and a refusal says which rule the value breaks.
TEST_F(PropertyToolTest, PathTakesAnExecutableOfTheManagersFolder) {
    ASSERT_TRUE(manager_.Start());
    const std::string fake = kBin + "/qdaemon_fake";
    const std::string elsewhere = manager_.Work().Write("qadmind", "#!/bin/sh\n");
    // The file outside the manager's folder must be executable, or it would break the first rule
    // and the folder rule would not be reached.
    std::filesystem::permissions(elsewhere, std::filesystem::perms(0755));
    const std::string plain = manager_.Work().Write("plain", "data");
    // The refusal names resolved paths, so the expected text is resolved too; otherwise a symbolic
    // link in the build path would make the comparison fail.
    const std::string manager = std::filesystem::canonical(kBin + "/qdaemon").string();
    const std::string folder = std::filesystem::canonical(kBin).string();
    const auto refused = [](const std::string& value, const std::string& why) {
        return "Could not set entry Path to value " + value + ": " + why + ".\n";
    };
    const std::string rule = "a daemon's Path is the absolute name of an executable program";
    // Points each Path line at the old place, which is the state after a move. The pattern stops
    // at the line end, so the other entries stay. The manager is already running, and the get
    // below must return this changed value.
    manager_.Home().Write("qdaemon.ini", std::regex_replace(manager_.ReadProfile(), std::regex("Path=[^\n]*"),
                                                            "Path=/moved/away/bin/qdaemon_fake"));
    // The first four values break the same rule in different ways: a relative name, a program that
    // is gone, a file without execute permission and a folder. The get after the refusals shows
    // that none of them touched the entry. The key may also be written "path", and the change
    // still lands in "Path".
    Check({
        {{"set", "qadmind", "Path", "qdaemon_fake"}, refused("qdaemon_fake", rule), 1},
        {{"set", "qadmind", "Path", "/moved/away/bin/qdaemon_fake"}, refused("/moved/away/bin/qdaemon_fake", rule), 1},
        {{"set", "qadmind", "Path", plain}, refused(plain, rule), 1},
        {{"set", "qadmind", "Path", kBin}, refused(kBin, rule), 1},
        {{"set", "qadmind", "Path", elsewhere},
         refused(elsewhere, "the daemon manager " + manager + " starts daemons only from " + folder), 1},
        {{"get", "qadmind", "Path"}, "/moved/away/bin/qdaemon_fake\n", 0},
        {{"set", "x", "Path", fake}, "No profile for daemon x!\n", 1},
        {{"set", "qadmind", "path", fake}, "ok\n", 0},
        {{"get", "qadmind", "Path"}, fake + "\n", 0},
    });
    // The manager's record of the daemon names it now.
    DaemonRecord record;
    ASSERT_EQ(DaemonRegistry().GetRecord("qadmind", record), kResultDone);
    EXPECT_STREQ(record.path, fake.c_str());
}

TEST_F(PropertyToolTest, WithoutAManagerNothingIsDone) {
    const std::string before = manager_.ReadProfile();
    Check({
        {{"script", "/f"}, "Could not open \"prfctl.scr", 1},  // the script is looked for first
    });
    // With the script in place the same command gets one step further and now fails for want of a
    // manager. The incomplete set still ends in the usage text, so arguments are judged before the
    // manager is needed.
    manager_.Work().Write("prpctl.scr", "[qadmind]\nPort=1\n");
    Check({
        {{"set", "qadmind", "Port", "8120"}, kNoManager, 1},
        {{"get", "qadmind", "Port"}, kNoManager, 1},
        {{"script", "/f"}, kNoManager, 1},
        {{"set", "qadmind"}, kUsage, 2},
    });
    EXPECT_EQ(manager_.ReadProfile(), before);
}

TEST_F(PropertyToolTest, WithoutTheRightEveryCommandIsRefusedWhateverTheDebugSetting) {
    ASSERT_TRUE(manager_.Start());
    const passwd* self = ::getpwuid(::geteuid());
    // Checked before the variable is set, so a failed look-up ends the test with the environment
    // unchanged.
    ASSERT_NE(self, nullptr);
    // The old debug back door names the current user: it grants nothing.
    ::setenv("PAL_DAEMON_DEBUG_ENV", self->pw_name, 1);
    AdministrationRight::ForceForTesting(false);
    manager_.Work().Write("prpctl.scr", "[qadmind]\nPort=1\n");
    const std::string before = manager_.ReadProfile();
    // Even "nonsense" is answered with the refusal and code 1 instead of the usage and code 2, so
    // the right is checked before the arguments are looked at.
    Check({
        {{"set", "qadmind", "Port", "8120"}, kNoRights, 1},
        {{"get", "qadmind", "Port"}, kNoRights, 1},
        {{"script", "/opt/suite"}, kNoRights, 1},
        {{"nonsense"}, kNoRights, 1},
    });
    ::unsetenv("PAL_DAEMON_DEBUG_ENV");
    EXPECT_EQ(manager_.ReadProfile(), before);
    // With the right granted the same manager answers, and 9000 shows that neither the refused set
    // nor the refused script changed the port.
    AdministrationRight::ForceForTesting(true);
    Check({{{"get", "qadmind", "Port"}, "9000\n", 0}});
}

// The first %s takes the folder, the second takes nothing, and later ones stay as text. So
// "%n%x%s%s%s" with "/opt/suite" becomes "%n%x", the folder, nothing, and a last "%s". Other
// percent signs are plain characters and must never be treated as printf directives.
TEST(PropertyToolFormatTest, ScriptValuesFillTwoPlacesAndKeepEverythingElse) {
    const struct {
        const char* value;
        const char* folder;
        const char* expected;
    } kCases[] = {
        {"%s/bin/twserver%s", "/opt/suite", "/opt/suite/bin/twserver"},
        {"%n%x%s%s%s", "/opt/suite", "%n%x/opt/suite%s"},
        {"plain", "/opt/suite", "plain"},
        {"%s-%s", "%s", "%s-"},  // the folder is not read again
        {"%d %s %p", "/f", "%d /f %p"},
        {"a\\b/c%", "/f", "a\\b/c%"},
        {"%", "/f", "%"},
        {"", "/f", ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(PropertyTool::FormatScriptValue(c.value, c.folder), c.expected);
    }
}

TEST_F(PropertyToolTest, ProgramLoadsTheScriptBesideIt) {
    ASSERT_TRUE(manager_.Start());
    // The program and its script in a folder of their own.
    const std::string program = manager_.Work().In("prpctl");
    // The program looks for its script in its own folder, so a copy in the test's folder finds the
    // test's script and nothing has to be written beside the built program.
    std::filesystem::copy_file(kProgram, program);
    const std::string script =
        manager_.Work().Write("prpctl.scr",
                              "[qschdled]\nBinary=%s/bin/twserver%s\n[nosuch]\na=b\n[qadmind]\nNote=%n%x%s%s%s\n");

    auto run = manager_.RunToEnd(program, {"script", "/opt/suite"});
    EXPECT_EQ(run.code, 0) << run.err;
    // Two lines for three entries: the section of the unknown daemon "nosuch" is passed over
    // without output and does not make the run fail.
    EXPECT_EQ(run.out, "ok\nok\n");
    Check({
        {{"get", "qschdled", "Binary"}, "/opt/suite/bin/twserver\n", 0},
        {{"get", "qadmind", "Note"}, "%n%x/opt/suite%s\n", 0},
    });
    EXPECT_EQ(manager_.ReadProfile().find("nosuch"), std::string::npos);

    run = manager_.RunToEnd(program, {"get", "qadmind", "Port"});
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.out, "9000\n");
    run = manager_.RunToEnd(program, {"set", "qadmind"});
    EXPECT_EQ(run.code, 2);
    EXPECT_EQ(run.out, kUsage);

    std::filesystem::remove(script);
    run = manager_.RunToEnd(program, {"script", "/opt/suite"});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.out, "Could not open \"prfctl.scr");
}

TEST_F(PropertyToolTest, AScriptValueThatCannotBeWrittenFailsTheRun) {
    ASSERT_TRUE(manager_.Start());
    // The text alone is exactly at the limit; putting "/f" in place of %s adds two characters and
    // takes it over. The message quotes the value as the script has it, with %s. The run goes on
    // to write Port, yet ends with 1 because one entry failed.
    const std::string tooLong(kMaxDaemonText, 'v');
    manager_.Work().Write("prpctl.scr", "[qadmind]\nNote=%s" + tooLong + "\nPort=8121\n");
    std::string out;
    EXPECT_EQ(PropertyTool(manager_.Work().In("prpctl.scr")).Run({"script", "/f"}, out), 1);
    EXPECT_EQ(out, "Could not set entry Note to value %s" + tooLong + ".\nok\n");
    Check({{{"get", "qadmind", "Port"}, "8121\n", 0}});
}

}  // namespace
