// The custom action for the server services, called as the installer calls
// it: the entry point's host check, the target folder it derives, the
// install script's command pairs, the unattended and interactive runs
// (dialogs scripted), removal, and the real prpctl against a real qdaemon.
#include "setup/ServiceInstaller.h"

#include "daemons/manager/AdministrationRight.h"
#include "daemons/manager/DaemonProfileOps.h"
#include "platform/gui/application.h"
#include "platform/gui/message_box.h"
#include "platform/gui/test_hooks.h"
#include "platform/os2/profile_file.h"
#include "setup/CustomAction.h"
#include "tests/daemons/manager_test_support.h"
#include "tests/setup/setup_test_support.h"
#include "tests/support/twserver_process.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>

#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// A program that logs its arguments, one line per run, to "log" beside bin.
constexpr const char* kLogProgram = "#!/bin/sh\necho \"$@\" >> \"$(dirname \"$0\")/../log\"\n";

// A socket listening on a free port of 127.0.0.1, closed when it goes.
class Listener {
public:
    // Binds to port 0, so the system picks a free port, and getsockname then tells which one. If a
    // step fails, Port() stays empty.
    Listener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(fd_, 1) == 0 &&
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
            port_ = std::to_string(ntohs(address.sin_port));
        }
    }
    // The port counts as busy only while the object lives, so a test must keep its Listener until
    // after the run.
    ~Listener() { ::close(fd_); }
    const std::string& Port() const { return port_; }

private:
    int fd_ = -1;
    std::string port_;
};

std::string FreePort() { return test_support::FreePort(); }

// Sets up a make-believe installation in root_: the programs a script may name are shell scripts
// that append their arguments to one log, so a test reads from it what ran and in which order. The
// daemon profile lives under a second temporary folder, named by QUORHOME.
class ServiceInstallerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Test mode is switched on before the application starts, so dialogs and message boxes are
        // answered from scripts and recorded.
        gui::test::Enable();
        gui::Application::Start();
        ASSERT_TRUE(root_.IsValid());
        ASSERT_TRUE(home_.IsValid());
        ::setenv("QUORHOME", home_.Text().c_str(), 1);
        // Closes a profile left open from before, so that the next one opened is found through the
        // QUORHOME just set.
        CloseDaemonProfile();
        setup_test::WriteText(root_ / "bin" / "log", kLogProgram, fs::perms(0755));
        // This program sits outside bin but writes to the same root_/log, because its path also
        // goes up one folder from its own. A command wrongly run from there would therefore show
        // in the log.
        setup_test::WriteText(root_ / "other" / "log", kLogProgram, fs::perms(0755));
        (void)gui::test::TakeMessageBoxLog();
        (void)gui::test::TakeDialogLog();
    }
    void TearDown() override {
        CloseDaemonProfile();
        // Takes back a right forced by a test; otherwise it would carry over into the tests that
        // follow.
        AdministrationRight::ForceForTesting(std::nullopt);
    }

    void Script(const std::string& text) { setup_test::WriteText(root_ / "installs.scr", text, fs::perms(0644)); }
    // Each call overwrites the same file, so only the latest response can be in use. The returned
    // path is what the context expects, not the text.
    std::string Response(const std::string& text) {
        setup_test::WriteText(root_ / "response.ini", text, fs::perms(0600));
        return (root_ / "response.ini").string();
    }
    // The tests count on a log that was not written reading as an empty string.
    std::string Log() const { return setup_test::ReadAll(root_ / "log"); }

    // Runs the action the way a silent installation does. The context merely borrows the strings'
    // characters, which is fine because the arguments outlive the call. For a removal, selected
    // means that the services are to stay.
    bool Unattended(const std::string& response, const std::string& target, const std::string& setupFolder,
                    bool removal = false, bool selected = true) {
        CustomActionContext context;
        context.targetFolder = target.c_str();
        context.responseFile = response.c_str();
        context.unattended = 1;
        context.servicesSelected = selected ? 1 : 0;
        context.removal = removal ? 1 : 0;
        return RunCustomAction(context, setupFolder);
    }

    test_support::TempFolder root_{"tw-isv"};
    test_support::TempFolder home_{"tw-isv-home"};
};

// Each %s stands for the target folder and is filled in by the installer, not by printf. The
// install section names only prpctl and no command of its own, so what the log shows for it are
// the prpctl calls.
constexpr const char* kPlainScript =
    "[unix-install]\nprpctl=%s/bin/log\n"
    "[unix-start]\ncmd1=%s/bin/log\narg1=start %s\n"
    "[unix-stop]\ncmd1=%s/bin/log\narg1=stop\n"
    "[unix-uninstall]\ncmd1=%s/bin/log\narg1=uninstall\n";

TEST(CustomInitTest, HostVersionAboveOneLeavesTheRecordUntouched) {
    // Filled with a value the entry point would hardly write, so that a changed byte can be seen.
    unsigned char action[kActionRecordSize];
    std::memset(action, 0xAB, sizeof action);
    // The first byte carries the version and the remaining ones are zero-filled by the
    // initialiser.
    const unsigned char version2[kHostRecordSize] = {2, 0};
    EXPECT_FALSE(_CustomInit(version2, action));
    EXPECT_FALSE(_CustomInit(nullptr, action));
    for (const unsigned char byte : action) EXPECT_EQ(byte, 0xAB);

    const unsigned char version1[kHostRecordSize] = {1, 0};
    ASSERT_TRUE(_CustomInit(version1, action));
    CustomActionFunction function = nullptr;
    // Copied with memcpy because the record is a plain byte array, and the address inside it need
    // not be aligned for a pointer.
    std::memcpy(&function, action + kActionAddressOffset, sizeof function);
    EXPECT_NE(function, nullptr);
    // Even on success the first two bytes stay as the host left them.
    EXPECT_EQ(action[0], 0xAB);
    EXPECT_EQ(action[1], 0xAB);
    // The function handed to the host must itself refuse a null context.
    EXPECT_FALSE(function(nullptr));
}

TEST_F(ServiceInstallerTest, EmptyTargetComesFromTheInstallersFolder) {
    Script(kPlainScript);
    const std::string response = Response("[Server]\nHttpPort=" + FreePort() + "\nStartServices=1\n");
    // An installer in bin or service belongs to the folder above it; in a folder of another name,
    // that folder itself is the target.
    const std::pair<fs::path, fs::path> cases[] = {
        {root_ / "bin", root_.Path()},
        {root_ / "service", root_.Path()},
        {root_.Path(), root_.Path()},
    };
    for (const auto& [setupFolder, target] : cases) {
        SCOPED_TRACE(setupFolder);
        // The program appends to its log, so what the previous round wrote has to go first.
        fs::remove(root_ / "log");
        ASSERT_TRUE(Unattended(response, "", setupFolder.string()));
        // The order matters: the script call comes first, then the port, then the start commands.
        // 8120 is the administration port used when the response names none. The HTTP port is not
        // set, because this profile has no web daemon.
        EXPECT_EQ(Log(), "script " + target.string() + "\nset qadmind Port 8120\nstart " + target.string() + "\n");
    }
}

TEST_F(ServiceInstallerTest, CommandRunsOnlyWithItsArgumentKey) {
    // cmd2 has no arg2 and is skipped, but the gap does not end the search: cmd3 still runs. Keys
    // outside the cmd and arg pairs, such as other, are passed over.
    Script("[unix-install]\nprpctl=%s/bin/log\ncmd1=%s/bin/log\narg1=first\ncmd2=%s/bin/log\n"
           "cmd3=%s/bin/log\narg3=third %s/x\nother=ignored\n");
    const std::string response = Response("[Server]\nHttpPort=" + FreePort() + "\nAdminPort=9000\n");
    ASSERT_TRUE(Unattended(response, root_.Text(), root_.Text()));
    // The section's own commands run before the prpctl calls, and the %s in an argument is
    // replaced as it is in a command. Without StartServices nothing is started.
    EXPECT_EQ(Log(), "first\nthird " + root_.Text() + "/x\nscript " + root_.Text() + "\nset qadmind Port 9000\n");
}

TEST_F(ServiceInstallerTest, HttpPortIsSetOnlyWhereTheProfileHasTheWebDaemon) {
    Script(kPlainScript);
    // Static because the profile stays open until TearDown closes it, which happens after the
    // locals of the test body are gone.
    static osl::Mutex profileMutex;
    ASSERT_TRUE(OpenDaemonProfile(profileMutex));
    // This entry is what makes the third line of the log appear; the tests without it expect no
    // call for qhttpd.
    ASSERT_TRUE(GetDaemonProfileOps().AddDaemon("qhttpd", "Web daemon"));
    const std::string port = FreePort();
    ASSERT_TRUE(Unattended(Response("[Server]\nHttpPort=" + port + "\n"), root_.Text(), root_.Text()));
    EXPECT_EQ(Log(), "script " + root_.Text() + "\nset qadmind Port 8120\nset qhttpd Port " + port + "\n");
}

TEST_F(ServiceInstallerTest, UnattendedRunsRefuseBadPortsAndRunNothing) {
    Script(kPlainScript);
    // Holds its port for the whole test, which the last case needs.
    Listener busy;
    // The cases are zero, a negative number, trailing letters, a number above 65535 and a port in
    // use. The second one needs a free HTTP port, so that the administration port alone is at
    // fault.
    const std::string cases[] = {
        "[Server]\nHttpPort=0\n",
        "[Server]\nHttpPort=" + FreePort() + "\nAdminPort=-1\n",
        "[Server]\nHttpPort=80x\n",
        "[Server]\nHttpPort=70000\n",
        "[Server]\nHttpPort=" + busy.Port() + "\n",
    };
    for (const std::string& response : cases) {
        SCOPED_TRACE(response);
        EXPECT_FALSE(Unattended(Response(response), root_.Text(), root_.Text()));
        // The ports are checked before the first command, so a refused run leaves the installation
        // as it was.
        EXPECT_FALSE(fs::exists(root_ / "log"));
    }
    // An unattended run must not open a box, since nobody is there to close it.
    EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());
}

// Nobody sees a dialog: the refusal names the key, its value and why.
TEST_F(ServiceInstallerTest, UnattendedRefusalOfAPortSaysWhich) {
    Script(kPlainScript);
    Listener busy;
    // The first two messages quote the value as it was written, the third gives the cause as well.
    // With both ports present, the text must name the key that was wrong.
    const std::pair<std::string, std::string> cases[] = {
        {"[Server]\nHttpPort=80x\n", "the response file's HttpPort \"80x\" is no port number"},
        {"[Server]\nHttpPort=" + FreePort() + "\nAdminPort=-1\n", "the response file's AdminPort \"-1\" is no port"},
        {"[Server]\nHttpPort=" + busy.Port() + "\n",
         "the HTTP port " + busy.Port() + " is in use by another program (address in use)"},
    };
    for (const auto& [response, said] : cases) {
        SCOPED_TRACE(response);
        // A new recorder for each round, made before the run, so a message from an earlier case
        // cannot satisfy the check.
        test_support::DiagnosticRecorder recorder;
        EXPECT_FALSE(Unattended(Response(response), root_.Text(), root_.Text()));
        EXPECT_TRUE(recorder.Holds(said));
    }
}

TEST_F(ServiceInstallerTest, UnattendedRunStartsTheServicesForANonZeroNumberOnly) {
    Script(kPlainScript);
    const std::string port = FreePort();
    // The value is read as a number, so 2 starts the services just as 1 does, a leading blank and
    // a plus sign are accepted, and "no" counts as not starting. A missing key means no start.
    const std::pair<const char*, bool> cases[] = {
        {"", false}, {"StartServices=0\n", false}, {"StartServices=no\n", false},
        {"StartServices=1\n", true}, {"StartServices=2\n", true}, {"StartServices= +1\n", true},
    };
    for (const auto& [line, starts] : cases) {
        SCOPED_TRACE(line);
        fs::remove(root_ / "log");
        ASSERT_TRUE(Unattended(Response("[Server]\nHttpPort=" + port + "\n" + line), root_.Text(), root_.Text()));
        EXPECT_EQ(Log().find("start ") != std::string::npos, starts);
    }
}

// A StartServices that is no number still starts nothing, but says so.
TEST_F(ServiceInstallerTest, UnattendedRunNamesAStartServicesThatIsNoNumber) {
    Script(kPlainScript);
    // 0 is a proper number and gives no message, although it starts nothing either. Blanks around
    // a number are accepted without one too.
    const std::pair<const char*, bool> cases[] = {
        {"StartServices=yes\n", true}, {"StartServices=no\n", true}, {"StartServices=0\n", false},
        {"StartServices= +1 \n", false},
    };
    for (const auto& [line, warned] : cases) {
        SCOPED_TRACE(line);
        fs::remove(root_ / "log");
        test_support::DiagnosticRecorder recorder;
        ASSERT_TRUE(Unattended(Response("[Server]\nHttpPort=" + FreePort() + "\n" + line), root_.Text(), root_.Text()));
        EXPECT_EQ(recorder.Holds("is no number: the services are not started"), warned);
    }
}

TEST_F(ServiceInstallerTest, UnsafeCommandsAreRefusedAndFailTheRun) {
    struct Case {
        const char* label;
        const char* section;
        const char* log;  // what ran, in the target's log
    };
    // The second case begins with the bin folder as text and leaves it through "..", so comparing
    // the start of the path is not enough. The two cases with bad % sequences are refused in the
    // argument, by the same rule that Substitute is tested for below.
    const Case cases[] = {
        {"outside bin", "cmd1=%s/other/log\narg1=x\n", ""},
        {"out of bin through ..", "cmd1=%s/bin/../other/log\narg1=x\n", ""},
        {"relative", "cmd1=bin/log\narg1=x\n", ""},
        {"a shell", "cmd1=/bin/sh\narg1=-c true\n", ""},
        {"other % sequence", "cmd1=%s/bin/log\narg1=%d\n", ""},
        {"two %s", "cmd1=%s/bin/log\narg1=%s%s\n", ""},
        {"fails", "cmd1=%s/bin/fail\narg1=x\ncmd2=%s/bin/log\narg2=after\n", "after\n"},
        {"missing", "cmd1=%s/bin/missing\narg1=x\n", ""},
    };
    // Exits with 3 and logs nothing, so its failure is seen only in the result of the run.
    setup_test::WriteText(root_ / "bin" / "fail", "#!/bin/sh\nexit 3\n", fs::perms(0755));
    const std::string response = Response("[Server]\nHttpPort=" + FreePort() + "\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove(root_ / "log");
        Script(std::string("[unix-install]\nprpctl=%s/bin/log\n") + c.section);
        // One refused or failed command makes the whole run report failure, but does not stop it:
        // later commands and the prpctl calls still go ahead, as the expected log shows. In the
        // case "fails", cmd2 runs after cmd1 has exited with 3.
        EXPECT_FALSE(Unattended(response, root_.Text(), root_.Text()));
        // other/log would log to the same file: nothing refused ran.
        EXPECT_EQ(Log(), c.log + ("script " + root_.Text() + "\nset qadmind Port 8120\n"));
    }
}

TEST_F(ServiceInstallerTest, RemovalRunsStopAndUninstallOnlyWhenDeselected) {
    Script(kPlainScript);
    // Forced so that the result does not depend on who runs the tests.
    AdministrationRight::ForceForTesting(true);
    // Services still selected: the removal succeeds without running a command.
    EXPECT_TRUE(Unattended("", root_.Text(), root_.Text(), true, true));
    EXPECT_FALSE(fs::exists(root_ / "log"));
    // Deselected: the stop commands come before the uninstall commands, so the services are down
    // before they are taken out.
    EXPECT_TRUE(Unattended("", root_.Text(), root_.Text(), true, false));
    EXPECT_EQ(Log(), "stop\nuninstall\n");

    fs::remove(root_ / "log");
    // Without the right, the removal must fail before its first command. This context is not
    // marked unattended, so the refusal appears as a message box.
    AdministrationRight::ForceForTesting(false);
    CustomActionContext context;
    context.removal = 1;
    const std::string target = root_.Text();
    context.targetFolder = target.c_str();
    EXPECT_FALSE(RunCustomAction(context, root_.Text()));
    const std::vector<gui::test::MessageBoxRecord> boxes = gui::test::TakeMessageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].resId, ServiceInstaller::kNoRightsText);
    EXPECT_FALSE(fs::exists(root_ / "log"));
}

// No Script() call comes first, so the target folder holds no install script. The run reports this
// in a box and ends without opening a dialog to ask for ports.
TEST_F(ServiceInstallerTest, MissingScriptIsReportedInInteractiveRuns) {
    CustomActionContext context;
    const std::string target = root_.Text();
    context.targetFolder = target.c_str();
    context.servicesSelected = 1;
    EXPECT_FALSE(RunCustomAction(context, root_.Text()));
    const std::vector<gui::test::MessageBoxRecord> boxes = gui::test::TakeMessageBoxLog();
    // An ASSERT, because the next line reads the first record.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].resId, ServiceInstaller::kNoScriptText);
    EXPECT_EQ(boxes[0].text, "No install script was found in the installation folder.");
}

TEST_F(ServiceInstallerTest, DialogAsksAgainForAPortThatIsNoNumber) {
    Script(kPlainScript);
    // The daemons' own script wins over the server script; the dialog keeps its own title.
    setup_test::WriteText(root_ / "installd.scr", kPlainScript, fs::perms(0644));
    const std::string http = FreePort();
    // The dialogs' input is queued before the run and used up in order. "12ab" in the first one is
    // refused with a box, and the dialog opens again.
    gui::test::ScriptDialog({"AdminPort=12ab", "HttpPort=" + http, "!Ok"});
    // Sets no HTTP port: the run can only pass if the one typed before is still there. Clearing
    // StartServices keeps the start line out of the log.
    gui::test::ScriptDialog({"AdminPort=9100", "StartServices=0", "!Ok"});
    CustomActionContext context;
    const std::string target = root_.Text();
    context.targetFolder = target.c_str();
    context.servicesSelected = 1;
    ASSERT_TRUE(RunCustomAction(context, root_.Text()));
    const std::vector<gui::test::DialogRecord> dialogs = gui::test::TakeDialogLog();
    ASSERT_EQ(dialogs.size(), 2u);
    EXPECT_EQ(dialogs[0].title, "Server Services Settings");
    const std::vector<gui::test::MessageBoxRecord> boxes = gui::test::TakeMessageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].resId, ServiceInstaller::kNotANumberText);
    // The second dialog kept the HTTP port typed into the first.
    EXPECT_EQ(Log(), "script " + target + "\nset qadmind Port 9100\n");
}

// Interactive runs treat a busy port as a question, where unattended ones fail. Yes goes back to
// the settings and No accepts the port as it is.
TEST_F(ServiceInstallerTest, PortInUseAskedAboutAndYesReturnsToTheDialog) {
    Script(kPlainScript);
    Listener busy;
    gui::test::ScriptDialog({"HttpPort=" + busy.Port(), "!Ok"});
    gui::test::AnswerMessageBox(gui::kAnswerYes);
    // The same busy port is entered again, so the question comes a second time and No then lets
    // the run finish.
    gui::test::ScriptDialog({"HttpPort=" + busy.Port(), "!Ok"});
    gui::test::AnswerMessageBox(gui::kAnswerNo);
    CustomActionContext context;
    const std::string target = root_.Text();
    context.targetFolder = target.c_str();
    context.servicesSelected = 1;
    ASSERT_TRUE(RunCustomAction(context, root_.Text()));
    EXPECT_EQ(gui::test::TakeDialogLog().size(), 2u);
    const std::vector<gui::test::MessageBoxRecord> boxes = gui::test::TakeMessageBoxLog();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].resId, ServiceInstaller::kHttpPortInUseText);
    EXPECT_EQ(boxes[0].style, gui::kMessageYesNo | gui::kMessageQuestion);
    // The start line appears although neither dialog script touched StartServices: in the dialog
    // starting is the default, unlike in a response file without that key.
    EXPECT_EQ(Log(), "script " + target + "\nset qadmind Port 8120\nstart " + target + "\n");
}

TEST_F(ServiceInstallerTest, HelpInTheSettingsDialogExplainsItsFields) {
    Script(kPlainScript);
    // Help leaves the dialog open, so both actions belong to one dialog and one record is
    // expected. Cancel then ends the run as failed, before a command is started.
    gui::test::ScriptDialog({"!Help", "!Cancel"});
    CustomActionContext context;
    const std::string target = root_.Text();
    context.targetFolder = target.c_str();
    context.servicesSelected = 1;
    EXPECT_FALSE(RunCustomAction(context, root_.Text()));
    EXPECT_EQ(gui::test::TakeDialogLog().size(), 1u);
    const std::vector<gui::test::MessageBoxRecord> boxes = gui::test::TakeMessageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].style, gui::kMessageOk | gui::kMessageInfo);
    for (const char* field : {"HTTP port", "Administration port", "Start the services"}) {
        EXPECT_NE(boxes[0].text.find(field), std::string::npos) << field << " in: " << boxes[0].text;
    }
    EXPECT_EQ(Log(), "") << "nothing ran";
}

// A value may hold one %s or none. Another % sequence, a second %s or a lone % at the end refuses
// the whole value with nullopt instead of passing it on half replaced, even where a valid %s came
// before, as in "a%sb%".
TEST(ServiceInstallerValuesTest, SubstitutionTakesOnePercentS) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"%s/bin/qadmind", "/opt/t/bin/qadmind"},
        {"plain", "plain"},
        {"%s%s", std::nullopt},
        {"100%", std::nullopt},
        {"%d", std::nullopt},
        {"%n/x", std::nullopt},
        {"a%sb%", std::nullopt},
    };
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(ServiceInstaller::Substitute(value, "/opt/t"), expected) << value;
    }
}

// Uses the real prpctl and a running manager in place of the logging programs, so the result is
// read from the manager's profile and not from a log.
TEST(ServiceInstallerPrpctlTest, UnattendedWithoutPortsSetsTheAdministrationPort) {
    gui::test::Enable();
    gui::Application::Start();
    process_test::ManagerProcess manager(TW_QDAEMON_BIN);
    ASSERT_TRUE(manager.IsValid());
    // Starts with port 1, so that finding 8120 afterwards proves the run changed it.
    manager.WriteProfile({{"qadmind", "Port=1\n"}});
    ASSERT_TRUE(manager.Start());
    test_support::TempFolder root("tw-isv-prpctl");
    ASSERT_TRUE(root.IsValid());
    setup_test::MakeTree(root.Path(), TW_PRPCTL, TW_ISV_MODULE, TW_RES_DIR);
    // Names no port at all, so the run falls back on its defaults for both; that is why port 80
    // has to be free below.
    setup_test::WriteText(root / "response.ini", "[Server]\nStartServices=0\n", fs::perms(0600));

    CustomActionContext context;
    const std::string target = root.Text();
    const std::string response = root.In("response.ini");
    context.targetFolder = target.c_str();
    context.responseFile = response.c_str();
    context.unattended = 1;
    context.servicesSelected = 1;
    // Port 80 may be held on this machine: then the run does nothing.
    if (ServiceInstaller(true, response).IsPortInUse("80")) GTEST_SKIP() << "port 80 is in use here";
    ASSERT_TRUE(RunCustomAction(context, target));
    EXPECT_TRUE(fs::exists(root / "installed"));
    // StartServices=0 must keep the start section from running, while the install section has left
    // its mark.
    EXPECT_FALSE(fs::exists(root / "started"));
    ASSERT_TRUE(DaemonClient::IsManagerRunning());
    // Read from the file in the manager's own folder, so the check covers what was really stored.
    const auto profile = os2::ProfileFile::Open(manager.Home().In("qdaemon.ini"));
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->ReadString("qadmind", "Port", ""), "8120");
    // The note ends in the target's bin folder, which shows that the folder given in the context
    // reached the profile. The empty default makes a missing key fail the comparison.
    EXPECT_EQ(profile->ReadString("qadmind", "Note", ""), target + "/bin");
}

}  // namespace
