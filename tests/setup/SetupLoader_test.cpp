// The whole installation as setup runs it: the archive from a carrier or
// beside the program, unpacked into a private temporary folder, the tree
// copied into place, the daemon records seeded and the custom action run
// against a real qdaemon with the real prpctl. Dialogs are scripted.
#include "setup/SetupLoader.h"
#include "setup/SetupLock.h"
#include "daemons/manager/DaemonProfileOps.h"

#include "platform/gui/application.h"
#include "platform/gui/message_box.h"
#include "platform/gui/test_hooks.h"
#include "platform/os2/profile_file.h"
#include "platform/os2/program_start.h"
#include "setup/CarrierWriter.h"
#include "setup/SetupInstaller.h"
#include "setup/SetupPackage.h"
#include "setup/SetupSplash.h"
#include "platform/gui/screen_point.h"
#include "platform/tools/resource_manager.h"
#include "daemons/skeleton/DaemonRegistry.h"
#include "tests/daemons/manager_test_support.h"
#include "tests/setup/setup_test_support.h"
#include "tests/support/twserver_process.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>

namespace fs = std::filesystem;

// This program holds the custom action's code and the installer also loads
// it as the module from the new installation: two copies of one class by
// design, which AddressSanitizer would stop as an ODR violation.
extern "C" const char* __asan_default_options() { return "detect_odr_violation=0"; }

namespace {

// A port nobody listens on now.
std::string FreePort() { return test_support::FreePort(); }

// Each test gets a manager process with a home of its own, a work folder for archives and
// prefixes, and a separate folder that TMPDIR points to. Because setup's temporary files go to
// that last folder and nothing else is put there, its being empty afterwards proves the cleanup,
// and what remains in it can be examined.
class SetupLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        gui::test::Enable();
        gui::Application::Start();
        ASSERT_TRUE(manager_.IsValid());
        ASSERT_TRUE(work_.IsValid());
        ASSERT_TRUE(tmp_.IsValid());
        // The profile starts with a qadmind record and no qschdled record, so one installation
        // shows both cases: a record that is changed and must be put back, and one that is added
        // and must disappear again.
        manager_.WriteProfile({{"qadmind", "Port=1\n"}});
        ASSERT_TRUE(manager_.Start());
        setup_test::MakeTree(tree_, TW_PRPCTL, TW_ISV_MODULE, TW_RES_DIR);
        std::string error;
        ASSERT_TRUE(SetupPackage::WriteZip(tree_.string(), zip_, error)) << error;
        // The value is copied into a string at once, because the pointer from getenv may no longer
        // hold after the setenv that follows.
        if (const char* old = ::getenv("TMPDIR")) oldTmp_ = old;
        ::setenv("TMPDIR", tmp_.Text().c_str(), 1);
        (void)gui::test::TakeMessageBoxLog();
        (void)gui::test::TakeDialogLog();
    }
    void TearDown() override {
        // A test that stops at a failed ASSERT skips its own reset. The hook is set through a
        // static function and belongs to no object of the test, so it is cleared here as well.
        SetupInstaller::FailCopyAtForTesting(0);
        if (oldTmp_) ::setenv("TMPDIR", oldTmp_->c_str(), 1);
        else ::unsetenv("TMPDIR");
    }

    // Runs setup with the settings dialog answered by OK (on a free HTTP port).
    int Run(const std::string& program, int64_t offset, std::vector<std::string> arguments, bool dialog = true) {
        // The answer has to be queued before setup runs, since the dialog comes up inside Run.
        // Pass false when the run ends before the settings are asked for, when a response file
        // answers them, or when the test has queued a script of its own.
        if (dialog) gui::test::ScriptDialog({"HttpPort=" + FreePort(), "!Ok"});
        // An offset of 0 means that the program carries no archive; setup.zip is then looked for
        // in the program's folder. The program file itself need not exist in that case, only its
        // path is used.
        return SetupLoader(program, offset, std::move(arguments)).Run();
    }

    // A carrier of setup.zip behind a small stand-in for the program (the
    // loader runs in this process); its offset.
    int64_t Pack(const std::string& output) {
        // The offset is handed to the loader as a number by the caller, so these bytes are never
        // run and their patch field is not read back here. The test of the packed program covers
        // that way.
        const std::string loader =
            work_.Write("loader", std::string(100, 'x') + "BIGFILE:patchpatchpatch" + std::string(100, '\0'));
        uint64_t offset = 0;
        std::string error;
        EXPECT_TRUE(CarrierWriter::Write(loader, {{"setup.zip", zip_}}, output, 0, offset, error)) << error;
        return static_cast<int64_t>(offset);
    }

    // The daemon profile's sections, keys and values (not its layout).
    std::map<std::string, std::map<std::string, std::string>> ProfileContents() {
        // A profile that cannot be opened gives an empty map, just like one without keys. A
        // section without keys leaves no entry either, because entries are made only in the inner
        // loop. A value that cannot be read is kept as "(unreadable)", so that comparing two maps
        // still takes the key into account.
        std::map<std::string, std::map<std::string, std::string>> contents;
        const auto profile = os2::ProfileFile::Open(manager_.Home().In("qdaemon.ini"));
        if (!profile) return contents;
        for (const std::string& section : profile->ListSections().value_or(std::vector<std::string>{})) {
            for (const std::string& key : profile->ListKeys(section).value_or(std::vector<std::string>{})) {
                contents[section][key] = profile->ReadString(section, key, "").value_or("(unreadable)");
            }
        }
        return contents;
    }

    std::optional<std::string> Profile(const std::string& daemon, const std::string& key) {
        const auto profile = os2::ProfileFile::Open(manager_.Home().In("qdaemon.ini"));
        return profile ? profile->ReadString(daemon, key, "<none>") : std::nullopt;
    }

    // Describes the state after a successful run: files in place, both script sections run,
    // records pointing into the prefix. It demands an empty temporary folder, so it does not fit a
    // run with -nodelete.
    void ExpectInstalled(const fs::path& prefix) {
        EXPECT_TRUE(fs::is_regular_file(prefix / "bin" / "prpctl"));
        EXPECT_TRUE(fs::is_regular_file(prefix / "lib" / "libisv517tx.so"));
        EXPECT_EQ(fs::status(prefix).permissions(), fs::perms(0755));
        EXPECT_TRUE(fs::exists(prefix / "installed")) << "the install section ran";
        EXPECT_TRUE(fs::exists(prefix / "started")) << "the start section ran";
        EXPECT_TRUE(fs::is_empty(tmp_.Path())) << "the temporary folder is gone";
        // The record started with port 1. The tests that use this check name no administration
        // port, so 8120 is what setup enters when it is not told otherwise.
        EXPECT_EQ(Profile("qadmind", "Port"), "8120");
        EXPECT_EQ(Profile("qadmind", "Note"), prefix.string() + "/bin");
        EXPECT_EQ(Profile("qschdled", "Path"), (prefix / "bin" / "qschdled").string());
        EXPECT_EQ(Profile("qadmind", "Path"), (prefix / "bin" / "qadmind").string())
            << "a record that was there names the new installation's program";
        // Taking the log also empties it, so boxes counted after this call come from later runs
        // only.
        EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());
    }

    process_test::ManagerProcess manager_{TW_QDAEMON_BIN};
    test_support::TempFolder work_{"tw-setup-work"};
    test_support::TempFolder tmp_{"tw-setup-tmp"};
    // The tree and the archive path are built from work_ while the members are initialised, so
    // work_ has to be declared above them.
    fs::path tree_ = work_ / "tree";
    std::string zip_ = work_.In("setup.zip");
    // Empty when TMPDIR was not set at all, which is not the same as set to an empty string: in
    // the first case the variable is removed again at the end.
    std::optional<std::string> oldTmp_;
};

TEST_F(SetupLoaderTest, InstallsFromTheCarrier) {
    const std::string program = work_.In("setup");
    const int64_t offset = Pack(program);
    const fs::path prefix = work_ / "prefix";
    // The prefix does not exist yet; setup creates it, and its 0755 mode is checked along with the
    // rest.
    ASSERT_EQ(Run(program, offset, {"--prefix", prefix.string()}), 0);
    ExpectInstalled(prefix);
    // The check above takes only the box log, so the dialog records are still there. There is one,
    // ended by the scripted OK, which shows that setup asked for nothing beyond the settings.
    const std::vector<gui::test::DialogRecord> dialogs = gui::test::TakeDialogLog();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].title, "Tidewell Server Services");
    EXPECT_EQ(dialogs[0].outcome, "ended 1");
}

TEST_F(SetupLoaderTest, InstallsFromTheArchiveBesideTheProgram) {
    fs::create_directory(work_ / "medium");
    fs::copy_file(zip_, work_ / "medium" / "setup.zip");
    const fs::path prefix = work_ / "prefix";
    // No file named medium/setup exists. Only its folder matters here, as that is where the
    // archive is found.
    ASSERT_EQ(Run((work_ / "medium" / "setup").string(), 0, {"--prefix", prefix.string()}), 0);
    ExpectInstalled(prefix);
}

TEST_F(SetupLoaderTest, NoDeleteKeepsThePrivateTemporaryFolder) {
    const std::string program = work_.In("setup");
    const int64_t offset = Pack(program);
    const fs::path prefix = work_ / "prefix";
    ASSERT_EQ(Run(program, offset, {"-nodelete", "--prefix", prefix.string()}), 0);
    // Lists the direct children only. One entry means that a run keeps everything it makes inside
    // a single folder.
    std::vector<fs::path> kept(fs::directory_iterator(tmp_.Path()), fs::directory_iterator());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(fs::status(kept[0]).permissions(), fs::perms(0700));
    // The switches -nodelete and --prefix leave no line under [extra]. The lines big and offset
    // are there because the archive came from a carrier, with the offset written in decimal
    // digits.
    EXPECT_EQ(setup_test::ReadAll(kept[0] / "setup.ini"),
              "[source]\npath=" + program + "\nbig=1\noffset=" + std::to_string(offset) + "\n[extra]\n");
    EXPECT_EQ(fs::status(kept[0] / "setup.ini").permissions(), fs::perms(0600));
    EXPECT_TRUE(fs::is_regular_file(kept[0] / "install" / "bin" / "prpctl"));
    EXPECT_TRUE(fs::exists(prefix / "installed"));
}

TEST_F(SetupLoaderTest, NoDeleteKeepsTheTemporaryFolderWhenTheInstallerFails) {
    fs::create_directory(work_ / "medium");
    fs::copy_file(zip_, work_ / "medium" / "setup.zip");
    // The count is of files copied, so two files are already in the staging folder when the third
    // fails. The run ends with something to undo, not at its very start.
    SetupInstaller::FailCopyAtForTesting(3);
    const fs::path prefix = work_ / "prefix";
    EXPECT_EQ(Run((work_ / "medium" / "setup").string(), 0, {"-nodelete", "--prefix", prefix.string()}, false), 1);
    SetupInstaller::FailCopyAtForTesting(0);
    (void)gui::test::TakeDialogLog();
    const std::vector<gui::test::MessageBoxRecord> boxes = gui::test::TakeMessageBoxLog();
    ASSERT_EQ(boxes.size(), 1u) << "the failure is shown";
    // The text gives both a plain reason and the system's own words for it, and says that it
    // happened in the staging folder.
    EXPECT_NE(boxes[0].text.find("into the staging folder: the disk is full (No space left on device)"),
              std::string::npos)
        << boxes[0].text;
    std::vector<fs::path> kept(fs::directory_iterator(tmp_.Path()), fs::directory_iterator());
    ASSERT_EQ(kept.size(), 1u) << "the unpacked folder stays for a look";
    EXPECT_TRUE(fs::is_regular_file(kept[0] / "setup.ini"));
    // Files go to a staging folder first, so a copy that breaks off never shows up under the
    // prefix, not even in part.
    EXPECT_FALSE(fs::exists(prefix));
}

TEST_F(SetupLoaderTest, CarrierWithoutTheArchiveIsReportedAndRemovesTheTemporaryFolder) {
    const std::string loader = work_.Write("loader", std::string(64, 'x') + "BIGFILE:patchpatchpatch" + '\0');
    uint64_t offset = 0;
    std::string error;
    // The program needs a folder of its own: the fixture's setup.zip lies directly in the work
    // folder, and a program placed there would find it beside itself in the pass with offset 0.
    fs::create_directory(work_ / "bare");
    const std::string program = (work_ / "bare" / "setup").string();
    ASSERT_TRUE(CarrierWriter::Write(loader, {{"other.zip", zip_}}, program, 0, offset, error)) << error;
    const fs::path prefix = work_ / "prefix";
    // The same program runs twice: first with its real offset, so the carrier is searched and
    // holds only other.zip, then with 0, as if it carried nothing.
    for (const int64_t field : {static_cast<int64_t>(offset), int64_t{0}}) {
        SCOPED_TRACE(field);
        EXPECT_EQ(Run(program, field, {"--prefix", prefix.string()}, false), 1);
        const std::vector<gui::test::MessageBoxRecord> boxes = gui::test::TakeMessageBoxLog();
        ASSERT_EQ(boxes.size(), 1u);
        // With a carrier setup.zip cannot be taken out; without one none lies beside the program.
        EXPECT_EQ(boxes[0].resId, field != 0 ? SetupLoader::kCopyFailedText : SetupLoader::kUnpackFailedText);
        // The temporary folder must be gone after each pass, which also lets the second pass start
        // from the same state as the first.
        EXPECT_TRUE(fs::is_empty(tmp_.Path()));
        EXPECT_FALSE(fs::exists(prefix));
    }
}

TEST_F(SetupLoaderTest, BadArchivesAndAFailedCopyInstallNothing) {
    // The bytes of one stored member, so a flip lands in its data.
    const std::string marker = "0123456789abcdefghijklmnopqrstuvwxyz";
    // One row for each way an installation can break off. The extra members are added to a
    // complete tree, so the archive is good but for the one thing the row names. A failCopyAt of 0
    // leaves the hook off.
    struct Case {
        const char* label;
        std::vector<setup_test::ZipMember> extra;
        int damage;  // 0 none, 1 flip a data byte, 2 cut the file
        uint32_t failCopyAt;
        uint16_t textId;
    };
    const Case cases[] = {
        {"parent part", {{"../evil", "x"}}, 0, 0, SetupLoader::kUnpackFailedText},
        {"absolute name", {{"/tw-setup-abs/x", "x"}}, 0, 0, SetupLoader::kUnpackFailedText},
        {"link", {{"install/bin/link", "/etc/passwd", S_IFLNK | 0777}}, 0, 0, SetupLoader::kUnpackFailedText},
        {"device", {{"install/bin/dev", "", S_IFCHR | 0644}}, 0, 0, SetupLoader::kUnpackFailedText},
        {"name twice", {{"install/a", "1"}, {"install//a", "2"}}, 0, 0, SetupLoader::kUnpackFailedText},
        {"flipped byte", {{"install/data", marker, S_IFREG | 0644, true}}, 1, 0, SetupLoader::kUnpackFailedText},
        {"truncated", {}, 2, 0, SetupLoader::kUnpackFailedText},
        {"copy failing at its third file", {}, 0, 3, 0},
    };
    // Every row builds its archive anew and ends by checking that nothing was left, so the rows do
    // not depend on one another.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The tree's own members, then the case's.
        std::vector<setup_test::ZipMember> members;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(tree_)) {
            if (entry.is_regular_file()) {
                // Only regular files become members; their folders follow from the names. Paths
                // are taken relative to the tree and put under install/, and each file keeps its
                // permissions, since the programs among them have to stay executable.
                members.push_back({"install/" + entry.path().lexically_relative(tree_).string(),
                                   setup_test::ReadAll(entry.path()),
                                   S_IFREG | static_cast<uint32_t>(entry.status().permissions()), true});
            }
        }
        // The row's members go last, so the fault comes behind all the good files and the refusal
        // must still leave none of them installed.
        members.insert(members.end(), c.extra.begin(), c.extra.end());
        const std::string zip = work_.In("medium/setup.zip");
        fs::create_directories(work_ / "medium");
        ASSERT_TRUE(setup_test::WriteZip(zip, members));
        std::string bytes = setup_test::ReadAll(zip);
        if (c.damage == 1) {
            const size_t at = bytes.find(marker);
            ASSERT_NE(at, std::string::npos);
            // The byte at offset 5 of the marker is '5', 0x35, and becomes 0x15. The file keeps
            // its length and its directory stays intact, so only the member's checksum gives the
            // damage away.
            bytes[at + 5] ^= 0x20;
        } else if (c.damage == 2) {
            // A zip keeps its directory at the end, so half a file has lost it and cannot be
            // opened as an archive.
            bytes.resize(bytes.size() / 2);
        }
        work_.Write("medium/setup.zip", bytes);
        SetupInstaller::FailCopyAtForTesting(c.failCopyAt);

        const fs::path prefix = work_ / "prefix";
        EXPECT_EQ(Run(work_.In("medium/setup"), 0, {"--prefix", prefix.string()}, false), 1);
        (void)gui::test::TakeDialogLog();
        const std::vector<gui::test::MessageBoxRecord> boxes = gui::test::TakeMessageBoxLog();
        ASSERT_EQ(boxes.size(), 1u);
        // The failed copy expects id 0: its box does not show one of the loader's numbered texts.
        // That is why the fixed opening words are checked for the unpacking rows alone.
        EXPECT_EQ(boxes[0].resId, c.textId);
        EXPECT_EQ(boxes[0].style, gui::kMessageOk | gui::kMessageError);
        EXPECT_FALSE(boxes[0].text.empty());
        if (c.textId == SetupLoader::kUnpackFailedText) {
            EXPECT_TRUE(boxes[0].text.starts_with("The file 'setup.zip' could not be unpacked; setup ends. Error ")) << boxes[0].text;
        }
        EXPECT_TRUE(fs::is_empty(tmp_.Path())) << "the temporary folder is gone whole";
        EXPECT_FALSE(fs::exists(prefix));
        EXPECT_FALSE(fs::exists("/tw-setup-abs"));
        EXPECT_FALSE(fs::exists(work_ / "evil"));
        // The staging folder would lie beside the prefix, under a name made of a dot and the
        // prefix's own name. So the parent folder is searched, as looking at the prefix alone
        // would miss it.
        for (const fs::directory_entry& entry : fs::directory_iterator(work_.Path())) {
            EXPECT_FALSE(entry.path().filename().string().starts_with(".prefix")) << "no staging folder is left";
        }
        // Switched off before the next row, which sets its own count; if the row stops early at an
        // ASSERT, TearDown does it.
        SetupInstaller::FailCopyAtForTesting(0);
    }
    EXPECT_EQ(gui::test::GetUnusedScripts(), 0u);
}

// A failure of the services step, as setup runs it (splash, worker, GUI
// loop): it ends, says why in a box, and leaves neither the tree nor the
// profile records behind.
TEST_F(SetupLoaderTest, AFailedServicesStepEndsWithItsReasonAndUndoesTheInstallation) {
    // The row without a manager has to come last: its manager is shut down and not started again,
    // while the rows before it need one that answers.
    struct Case {
        const char* label;
        std::vector<std::string> dialog;  // the settings dialog's script
        bool failingScript;               // the install section runs a program that ends with 1
        bool managerStopped;
        const char* reason;               // in the last box
    };
    const std::string port = FreePort();
    const Case cases[] = {
        {"cancelled settings", {"!Cancel"}, false, false, "were not set up"},
        {"a program of the install script fails", {"HttpPort=" + port, "!Ok"}, true, false, "ended with code 1"},
        {"no manager runs", {"HttpPort=" + port, "!Ok"}, false, true, "ended with code"},
    };
    // Taken once for all rows. Each row has to bring the profile back to exactly this state, or
    // the comparison fails in that row and in those after it.
    const auto profileBefore = ProfileContents();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.failingScript) {
            fs::remove_all(tree_);
            setup_test::MakeTree(tree_, TW_PRPCTL, TW_ISV_MODULE, TW_RES_DIR,
                                 "[unix-install]\nprpctl=%s/bin/prpctl\ncmd1=%s/bin/fail\narg1=now\n");
            // The program has to be in the tree before the archive is written, and it needs its
            // execute bits: without them it could not be started, and its exit code 1 would never
            // be seen.
            setup_test::WriteText(tree_ / "bin" / "fail", "#!/bin/sh\nexit 1\n", fs::perms(0755));
            // With the old archive gone, the one copied to the medium below can only be the new
            // one with the failing program.
            fs::remove(zip_);
            std::string error;
            ASSERT_TRUE(SetupPackage::WriteZip(tree_.string(), zip_, error)) << error;
        }
        if (c.managerStopped) {
            ASSERT_EQ(manager_.RunToEnd(TW_QDAEMON_BIN "/qdaemon", {"-shutdown"}).code, 0);
        }
        fs::create_directories(work_ / "medium");
        fs::copy_file(zip_, work_ / "medium" / "setup.zip", fs::copy_options::overwrite_existing);
        const fs::path prefix = work_ / "prefix";
        // Queued by hand because the loader is started through RunWithSplash here, which the
        // fixture's Run does not use.
        gui::test::ScriptDialog(c.dialog);
        // Setup's own texts lie in the resource folder beside a program without a carrier.
        const std::string folder = tools::GetResourceFolder();
        tools::SetResourceFolder(TW_RES_DIR);
        SetupLoader loader(work_.In("medium/setup"), 0, {"--prefix", prefix.string()});
        EXPECT_EQ(loader.RunWithSplash(), 1);
        // The resource folder is a setting of the whole process. It is put back before the first
        // ASSERT, so that a failing check cannot leave it changed for later tests.
        tools::SetResourceFolder(folder);
        (void)gui::test::TakeDialogLog();
        const std::vector<gui::test::MessageBoxRecord> boxes = gui::test::TakeMessageBoxLog();
        ASSERT_FALSE(boxes.empty());
        // The last box has to say that everything was undone; the reason itself may stand in an
        // earlier one, hence the search through all of them below.
        EXPECT_NE(boxes.back().text.find("nothing of the installation is left"), std::string::npos)
            << boxes.back().text;
        bool told = false;
        for (const gui::test::MessageBoxRecord& box : boxes) told = told || box.text.find(c.reason) != std::string::npos;
        EXPECT_TRUE(told) << "a box names the reason: " << c.reason;
        EXPECT_FALSE(fs::exists(prefix));
        EXPECT_TRUE(fs::is_empty(tmp_.Path())) << "the temporary folder is gone";
        EXPECT_EQ(Profile("qschdled", "Path"), "<none>") << "the record setup added is gone";
        EXPECT_EQ(Profile("qadmind", "Port"), "1") << "the port it set is put back";
        EXPECT_EQ(Profile("qadmind", "Note"), "<none>") << "the value the script added is gone";
        // The three values above name what went wrong more clearly; comparing everything catches
        // any other key that was left behind or altered.
        EXPECT_EQ(ProfileContents(), profileBefore);
    }
}

// /REMOVE takes an installation back out: the services' uninstall section
// runs, the profile is as before the installation, the tree is gone. A
// folder setup did not install is refused, and a file setup did not put
// there keeps the tree (and itself).
TEST_F(SetupLoaderTest, RemoveTakesBackWhatTheInstallationMade) {
    fs::create_directory(work_ / "medium");
    fs::copy_file(zip_, work_ / "medium" / "setup.zip");
    const std::string program = (work_ / "medium" / "setup").string();
    const fs::path prefix = work_ / "prefix";
    const auto profileBefore = ProfileContents();
    {
        SCOPED_TRACE("a folder no installation made");
        // The folder has a bin folder as an installation would, so looking like one is not enough
        // to be removed.
        fs::create_directories(work_ / "plain" / "bin");
        setup_test::WriteText(work_ / "plain" / "bin" / "keep", "x", fs::perms(0644));
        EXPECT_EQ(Run(program, 0, {"/REMOVE", "--prefix", (work_ / "plain").string()}, false), 1);
        const std::vector<gui::test::MessageBoxRecord> boxes = gui::test::TakeMessageBoxLog();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].text.find("nothing was removed"), std::string::npos) << boxes[0].text;
        EXPECT_TRUE(fs::exists(work_ / "plain" / "bin" / "keep"));
        // A prefix that does not exist is an error as well, not a removal with nothing to do, and
        // the attempt must not create it.
        EXPECT_EQ(Run(program, 0, {"/REMOVE", "--prefix", prefix.string()}, false), 1) << "nothing there";
        EXPECT_FALSE(fs::exists(prefix));
        (void)gui::test::TakeMessageBoxLog();
    }
    ASSERT_EQ(Run(program, 0, {"--prefix", prefix.string()}), 0);
    ExpectInstalled(prefix);
    // Without this the later comparison would prove nothing: a setup that never touched the
    // profile would pass it too.
    ASSERT_NE(ProfileContents(), profileBefore);
    // The switch is written in small letters here and in capitals elsewhere; both are accepted. No
    // dialog is scripted, as a removal asks for no settings.
    EXPECT_EQ(Run(program, 0, {"/remove", "--prefix", prefix.string()}, false), 0);
    EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());
    EXPECT_FALSE(fs::exists(prefix));
    EXPECT_EQ(ProfileContents(), profileBefore);
    EXPECT_TRUE(fs::is_empty(tmp_.Path()));

    {
        SCOPED_TRACE("a file of the administrator's in the tree");
        ASSERT_EQ(Run(program, 0, {"--prefix", prefix.string()}), 0);
        // Together with the empty folder and the notes there are four entries of the
        // administrator's. The box names three in sorted order, so format.cal comes before
        // schedule.cal although it was written later, and counts the rest: 4 - 3 = 1 more. An
        // empty folder counts like a file.
        setup_test::WriteText(prefix / "data" / "schedule.cal", "calendar", fs::perms(0600));
        setup_test::WriteText(prefix / "data" / "format.cal", "format", fs::perms(0600));
        fs::create_directory(prefix / "data" / "mail-spool");
        setup_test::WriteText(prefix / "notes.txt", "notes", fs::perms(0600));
        EXPECT_EQ(Run(program, 0, {"/REMOVE", "--prefix", prefix.string()}, false), 1);
        const std::vector<gui::test::MessageBoxRecord> boxes = gui::test::TakeMessageBoxLog();
        ASSERT_EQ(boxes.size(), 1u);
        // The box names what keeps the tree, so it can be moved out; a
        // data folder of many files does not fill it.
        EXPECT_NE(boxes[0].text.find("files setup did not install (data/format.cal, data/mail-spool, "
                                     "data/schedule.cal and 1 more)"),
                  std::string::npos)
            << boxes[0].text;
        EXPECT_EQ(setup_test::ReadAll(prefix / "data" / "schedule.cal"), "calendar");
        // The run ends with 1 because the tree stays, yet setup's own part is done: its programs
        // are gone and the records are as they were. Only the foreign files and the folders
        // holding them are kept back.
        EXPECT_FALSE(fs::exists(prefix / "bin"));
        EXPECT_EQ(ProfileContents(), profileBefore);
    }
}

// A second installation beside a first would point the first one's daemon
// records at its own programs: it asks first, and an unattended run does it
// only when its response file says so.
TEST_F(SetupLoaderTest, ASecondInstallationAsksBeforeItTakesTheFirstOnesDaemonsOver) {
    fs::create_directory(work_ / "medium");
    fs::copy_file(zip_, work_ / "medium" / "setup.zip");
    const std::string program = (work_ / "medium" / "setup").string();
    const fs::path first = work_ / "first";
    const fs::path second = work_ / "second";
    // The three blocks below build on this installation. The first two must leave its records
    // alone, so that the third meets the same conflict.
    ASSERT_EQ(Run(program, 0, {"--prefix", first.string()}), 0);
    ASSERT_TRUE(gui::test::TakeMessageBoxLog().empty());
    const auto afterFirst = ProfileContents();
    // The extra line goes in behind Prefix and before [Server], so it belongs to the [Setup]
    // section. Each call writes the same file again with a newly chosen HTTP port.
    const auto response = [&](const std::string& more) {
        return work_.Write("second.ini", "[Setup]\nPrefix=" + second.string() + "\n" + more +
                                             "[Server]\nAdminPort=8122\nHttpPort=" + FreePort() + "\n");
    };
    {
        SCOPED_TRACE("unattended, without the response file's word");
        // The response file stands in for every question, so no dialog or box answer is queued.
        // Without the word for the take-over, setup has to refuse instead of assuming a yes.
        EXPECT_EQ(Run(program, 0, {"--response", response("")}, false), 1);
        EXPECT_FALSE(fs::exists(second));
        EXPECT_EQ(ProfileContents(), afterFirst);
    }
    {
        SCOPED_TRACE("asked, and answered no");
        // The answer must be queued before the run, since the question comes up inside it.
        gui::test::AnswerMessageBox(gui::kAnswerNo);
        EXPECT_EQ(Run(program, 0, {"--prefix", second.string()}, false), 1);
        const std::vector<gui::test::MessageBoxRecord> boxes = gui::test::TakeMessageBoxLog();
        // More boxes may follow the question, so only the first is looked at, and it has to name
        // the folder of the installation that owns the records.
        ASSERT_FALSE(boxes.empty());
        EXPECT_NE(boxes[0].text.find("belong to the installation in " + first.string()), std::string::npos)
            << boxes[0].text;
        EXPECT_FALSE(fs::exists(second));
        EXPECT_EQ(ProfileContents(), afterFirst);
    }
    {
        SCOPED_TRACE("the response file says so");
        EXPECT_EQ(Run(program, 0, {"--response", response("TakeOverServices=1\n")}, false), 0);
        // The record of the first installation now names the second one's program, and the port is
        // the 8122 of the response file, not the 8120 of an installation that was told nothing.
        EXPECT_EQ(Profile("qadmind", "Path"), (second / "bin" / "qadmind").string());
        EXPECT_EQ(Profile("qadmind", "Port"), "8122");
    }
}

// One setup at a time changes the daemon profile: while another holds it,
// an installation and a removal are refused, naming the other, and change
// nothing (two run at once would both find the records free, and the
// later would repoint the earlier one's without asking).
TEST_F(SetupLoaderTest, ASetupWhileAnotherChangesTheProfileChangesNothing) {
    fs::create_directory(work_ / "medium");
    fs::copy_file(zip_, work_ / "medium" / "setup.zip");
    const std::string program = (work_ / "medium" / "setup").string();
    const fs::path first = work_ / "first";
    const fs::path second = work_ / "second";
    // The first installation gives the refused removal something real to leave alone; the second
    // prefix stays unused throughout.
    ASSERT_EQ(Run(program, 0, {"--prefix", first.string()}), 0);
    ASSERT_TRUE(gui::test::TakeMessageBoxLog().empty());
    const auto before = ProfileContents();
    // The lock is taken on the profile's own file name, so the test and the setups it runs compete
    // for the same one.
    const std::optional<std::string> profile = DaemonProfileFileName();
    ASSERT_TRUE(profile);
    {
        // Held until the end of this block. The removal after it succeeds only because the lock is
        // given up there.
        SetupLock other(*profile);
        std::string why;
        ASSERT_TRUE(other.Take(why)) << why;
        const std::vector<std::string> runs[] = {{"--prefix", second.string()}, {"/REMOVE", "--prefix", first.string()}};
        for (const std::vector<std::string>& arguments : runs) {
            SCOPED_TRACE(arguments.front());
            EXPECT_EQ(Run(program, 0, arguments, false), 1);
            const std::vector<gui::test::MessageBoxRecord> boxes = gui::test::TakeMessageBoxLog();
            ASSERT_EQ(boxes.size(), 1u);
            // The lock is held by this very process, so the number in the box is the test's own.
            // It also shows that the lock keeps out a second holder within one process, not just
            // one in another.
            EXPECT_NE(boxes[0].text.find("another setup (process " + std::to_string(::getpid()) + ")"),
                      std::string::npos)
                << boxes[0].text;
            EXPECT_FALSE(fs::exists(second));
            EXPECT_TRUE(fs::exists(first / "bin" / "prpctl"));
            EXPECT_EQ(ProfileContents(), before);
        }
    }
    // Once the other has ended, the same run goes through.
    EXPECT_EQ(Run(program, 0, {"/REMOVE", "--prefix", first.string()}, false), 0);
    EXPECT_FALSE(fs::exists(first));
}

// Two setups started together, each into a folder of its own: one installs
// and the other is refused (by the lock, or by the records the first left),
// or both are refused; a refused one leaves the records as they were.
TEST_F(SetupLoaderTest, TwoSetupsStartedTogetherNeverBothChangeTheRecords) {
    fs::create_directories(work_ / "medium");
    const std::string program = (work_ / "medium" / "setup").string();
    // The setups have to be separate processes to run at the same time, so a real program with the
    // archive inside is packed once and started twice.
    const process_test::ManagerProcess::Run pack = manager_.RunToEnd(TW_SETUP_PACK, {TW_SETUP, tree_.string(), program});
    ASSERT_EQ(pack.code, 0) << pack.err;
    const auto before = ProfileContents();
    const fs::path prefixes[] = {work_ / "one", work_ / "two"};
    os2::Process runs[2];
    for (int i = 0; i < 2; ++i) {
        const std::string response =
            work_.Write("response" + std::to_string(i) + ".ini",
                        "[Setup]\nPrefix=" + prefixes[i].string() + "\n[Server]\nHttpPort=" + FreePort() + "\n");
        // Each run writes to a file of its own, so a failed check can show what that run said.
        // Close-on-exec keeps the descriptor from reaching the child a second time beside its
        // standard output and error.
        const int err = ::open(work_.In("run" + std::to_string(i) + ".err").c_str(),
                               O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(err, 0);
        const std::error_code started = os2::StartProgram({.program = program,
                                                           .arguments = {"--response", response},
                                                           .environment = {"TMPDIR=" + tmp_.Text()},
                                                           .standardOutput = err,
                                                           .standardError = err,
                                                           .nullInput = true},
                                                          runs[i]);
        ::close(err);
        // StartProgram returns an error code, which counts as true when something went wrong; a
        // false value means the program is running.
        ASSERT_FALSE(started) << started.message();
    }
    int installed = -1;
    int count = 0;
    for (int i = 0; i < 2; ++i) {
        std::optional<os2::ExitStatus> status;
        // Both are already running, so waiting for them one after the other does not keep them
        // from overlapping. The lambda stores the status it polls for, which is then used below.
        ASSERT_TRUE(process_test::PollUntil([&] { return (status = runs[i].TryWait()).has_value(); },
                                            std::chrono::seconds(300)));
        const std::string said = setup_test::ReadAll(work_ / ("run" + std::to_string(i) + ".err"));
        // The exit code is looked at only after it is known that the program ended by itself.
        ASSERT_TRUE(status->exited) << said;
        if (status->code == 0) {
            installed = i;
            ++count;
        } else {
            EXPECT_EQ(status->code, 1) << said;
            EXPECT_FALSE(fs::exists(prefixes[i])) << said;
        }
    }
    // Which run wins depends on timing, so the test checks only what must be true however they
    // overlap: never two successes, and a refused run has no tree.
    EXPECT_LE(count, 1);
    if (count == 0) {
        EXPECT_EQ(ProfileContents(), before);
    } else if (count == 1) {
        // Both records must name the same installation. One pointing to each prefix would mean
        // that the two runs had mixed their changes.
        EXPECT_EQ(Profile("qadmind", "Path"), (prefixes[installed] / "bin" / "qadmind").string());
        EXPECT_EQ(Profile("qschdled", "Path"), (prefixes[installed] / "bin" / "qschdled").string());
    }
}

// A response file that is missing or cannot be read, or is a named pipe
// (never waited on), is named with the reason, for an installation and a
// removal alike.
TEST_F(SetupLoaderTest, AResponseFileThatCannotBeReadIsNamed) {
    fs::create_directory(work_ / "a-folder.ini");
    // Nobody opens the other end of this pipe, so an ordinary open for reading would wait without
    // end. A setup that did not look at the kind of file first would hang here.
    ASSERT_EQ(::mkfifo(work_.In("a-pipe.ini").c_str(), 0600), 0);
    struct Case {
        std::string file;
        const char* reason;
    };
    // The first two reasons are the system's own texts for a missing file and for reading a
    // folder; the pipe's is setup's wording, as the system reports no error for it.
    const Case cases[] = {{work_.In("missing.ini"), "No such file or directory"},
                          {work_.In("a-folder.ini"), "Is a directory"},
                          {work_.In("a-pipe.ini"), "not a regular file but a named pipe"}};
    for (const Case& c : cases) {
        for (const bool removal : {false, true}) {
            SCOPED_TRACE(c.file + (removal ? " /REMOVE" : ""));
            std::vector<std::string> arguments = {"--response", c.file};
            if (removal) arguments.insert(arguments.begin(), "/REMOVE");
            // The installer is used directly, without the loader, so no archive is needed and the
            // message is read from the object and not from a box.
            SetupInstaller installer(work_.Text(), arguments);
            EXPECT_EQ(installer.Run(), 1);
            EXPECT_NE(installer.GetError().find("the response file " + c.file + " cannot be read (" + c.reason + ")"),
                      std::string::npos)
                << installer.GetError();
        }
    }
}

// "Start the services" runs the installed tree's own manager and daemons:
// setup starts that manager where none runs (and stops it again when the
// services are not to start), a manager of another tree is refused by name
// with the installation undone, as is a daemon that cannot start (a box
// gives its own message), and /REMOVE shuts the tree's manager down.
TEST_F(SetupLoaderTest, StartTheServicesRunsTheInstalledTreesManagerAndDaemons) {
    fs::remove_all(tree_);
    // The fixture's tree is replaced by one with the real install script, as these cases need
    // daemons that really start and stop.
    setup_test::MakeTree(tree_, TW_PRPCTL, TW_ISV_MODULE, TW_RES_DIR, setup_test::ReadAll(TW_INSTALL_SCRIPT));
    // The programs have to be in the tree before it is packed: setup runs the manager and the
    // daemons from the installed folder, not from the build's.
    for (const char* name : {"qdaemon", "qadmind", "qschdled"}) {
        fs::copy_file(fs::path(TW_QDAEMON_BIN) / name, tree_ / "bin" / name);
    }
    fs::remove(zip_);
    std::string error;
    ASSERT_TRUE(SetupPackage::WriteZip(tree_.string(), zip_, error)) << error;
    fs::create_directories(work_ / "medium");
    fs::copy_file(zip_, work_ / "medium" / "setup.zip");
    const std::string program = (work_ / "medium" / "setup").string();
    const fs::path prefix = work_ / "prefix";
    // Made canonical because it is compared as text with the path of the running manager; a link
    // or a dot part on the way would make equal programs look different.
    const std::string otherManager = fs::canonical(TW_QDAEMON_BIN "/qdaemon").string();
    // The result of the shutdown command is ignored on purpose, since there may be no manager to
    // stop; what counts is that none answers in the end. Pooled connections are dropped first, so
    // the question is not put over one left from the old manager.
    const auto shutDown = [&] {
        (void)manager_.RunToEnd(TW_QDAEMON_BIN "/qdaemon", {"-shutdown"});
        ClearPipeConnectionPool();
        return process_test::PollUntil([] { return !DaemonClient::IsManagerRunning(); });
    };
    // The fixture has started a manager, but the first rows are about a machine where none runs.
    ASSERT_TRUE(shutDown());
    const auto profileBefore = ProfileContents();

    // Every row starts without a manager and without an installation and has to leave it that way,
    // whether setup succeeded or not.
    struct Case {
        const char* label;
        bool otherManagerRuns;
        bool adminPortTaken;
        const char* startServices;  // the check box
        int code;
        const char* reason;  // in a box, when it fails
    };
    const Case cases[] = {
        {"no manager runs, services started", false, false, "1", 0, nullptr},
        {"no manager runs, services not started", false, false, "0", 0, nullptr},
        {"another tree's manager runs", true, false, "1", 1, "starts daemons only from its own folder"},
        {"the administration port is taken", false, true, "1", 1, "qadmind: error: cannot listen on"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.otherManagerRuns) ASSERT_TRUE(manager_.Start());
        const std::string adminPort = FreePort();
        // Opened in every row but bound only where the port is to be taken, so the close after the
        // run needs no condition.
        const int holder = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (c.adminPortTaken) {
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(static_cast<uint16_t>(std::stoi(adminPort)));
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            ASSERT_EQ(::bind(holder, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
            // Listening keeps the port occupied for the whole run, so the installed qadmind cannot
            // listen on it and its message has to reach a box.
            ASSERT_EQ(::listen(holder, 1), 0);
        }
        // The row needs its own administration port and check box, so the script is queued here
        // and Run is told not to add another.
        gui::test::ScriptDialog(
            {"HttpPort=" + FreePort(), "AdminPort=" + adminPort, std::string("StartServices=") + c.startServices, "!Ok"});
        EXPECT_EQ(Run(program, 0, {"--prefix", prefix.string()}, false), c.code);
        ::close(holder);
        (void)gui::test::TakeDialogLog();
        const std::vector<gui::test::MessageBoxRecord> boxes = gui::test::TakeMessageBoxLog();
        // The run may have started or stopped a manager, so connections kept from before are
        // dropped before the state is asked for.
        ClearPipeConnectionPool();
        if (c.code != 0) {
            bool told = false;
            for (const auto& box : boxes) told = told || box.text.find(c.reason) != std::string::npos;
            EXPECT_TRUE(told) << "a box names the reason: " << c.reason;
            EXPECT_FALSE(fs::exists(prefix));
            EXPECT_EQ(ProfileContents(), profileBefore);
            if (c.otherManagerRuns) {
                // Refusing must not stop a manager that setup did not start. So the test shuts it
                // down itself, or the next row would meet it.
                EXPECT_EQ(DaemonClient::ManagerProgram(), otherManager) << "the other tree's manager is left alone";
                ASSERT_TRUE(shutDown());
            } else {
                EXPECT_FALSE(DaemonClient::IsManagerRunning()) << "the manager setup started is stopped again";
                // The check above only records the failure. Stopping the manager here keeps one
                // wrong row from spoiling the next.
                if (DaemonClient::IsManagerRunning()) ASSERT_TRUE(shutDown());
            }
            // Nothing was installed, so the removal below has nothing to take back.
            continue;
        }
        EXPECT_TRUE(boxes.empty());
        const bool started = std::string(c.startServices) == "1";
        // This works only while the installation exists, as canonical throws for a missing file; a
        // failed row has already left the loop and the removal comes later.
        const std::string own = fs::canonical(prefix / "bin" / "qdaemon").string();
        if (started) {
            EXPECT_EQ(DaemonClient::ManagerProgram(), own);
            const DaemonRegistry registry;
            for (const char* daemon : {"qadmind", "qschdled"}) {
                // Starts as stopped, so a query that fails without setting it cannot pass for a
                // running daemon.
                uint32_t state = kStateStopped;
                EXPECT_EQ(registry.GetState(daemon, state), kResultDone) << daemon;
                EXPECT_EQ(state, kStateRunning) << daemon;
            }
            EXPECT_EQ(Profile("qadmind", "Port"), adminPort);
        } else {
            EXPECT_FALSE(DaemonClient::IsManagerRunning()) << "the manager that served prpctl is stopped again";
        }
        // The removal runs in both successful rows, with the tree's manager running in one and no
        // manager at all in the other, and has to work in both.
        EXPECT_EQ(Run(program, 0, {"/REMOVE", "--prefix", prefix.string()}, false), 0);
        EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());
        ClearPipeConnectionPool();
        EXPECT_FALSE(DaemonClient::IsManagerRunning()) << "the tree's manager went with it";
        EXPECT_FALSE(fs::exists(prefix));
        EXPECT_EQ(ProfileContents(), profileBefore);
        if (DaemonClient::IsManagerRunning()) ASSERT_TRUE(shutDown());
    }
}

TEST_F(SetupLoaderTest, ThePackedProgramReadsItsOwnPatchFieldAndInstallsUnattended) {
    // The program packed by setup_pack carries its texts: nothing lies beside it.
    fs::create_directories(work_ / "medium");
    const std::string program = (work_ / "medium" / "setup").string();
    const process_test::ManagerProcess::Run pack = manager_.RunToEnd(TW_SETUP_PACK, {TW_SETUP, tree_.string(), program});
    ASSERT_EQ(pack.code, 0) << pack.err;
    const fs::path prefix = work_ / "prefix";
    // StartServices=1 makes the run reach the start section, whose mark the check at the end looks
    // for. No port for qadmind is given, so 8120 is expected.
    const std::string response = work_.Write(
        "response.ini", "[Setup]\nPrefix=" + prefix.string() + "\n[Server]\nHttpPort=" + FreePort() +
                            "\nStartServices=1\n");
    // No offset is passed: the program has to find its archive through the field that packing
    // filled in. TMPDIR is given explicitly so that its temporary folder can be checked.
    const process_test::ManagerProcess::Run run =
        manager_.RunToEnd(program, {"--response", response}, {"TMPDIR=" + tmp_.Text()});
    ASSERT_EQ(run.code, 0) << run.err;
    // The program ran in another process, so the box log of this one says nothing about it; for
    // that the exit code and standard error were checked above.
    ExpectInstalled(prefix);
}

// What stops setup before a window opens is one line on standard error and
// exit code 1: no display, a carrier without its texts, a tree without them.
TEST_F(SetupLoaderTest, WhatStopsItAtOnceIsOneLineNamingTheCause) {
    const fs::path prefix = work_ / "prefix";
    const std::string response = work_.Write("response.ini", "[Setup]\nPrefix=" + prefix.string() + "\n");
    // Takes the whole outcome together: exit code 1, nothing on standard output, and standard
    // error with the program's name in front, the cause in it and exactly one line end.
    const auto expectOneLine = [](const process_test::ManagerProcess::Run& run, const std::string& part,
                                  const std::string& program = "setup") {
        EXPECT_EQ(run.code, 1) << run.err;
        EXPECT_TRUE(run.out.empty()) << run.out;
        EXPECT_TRUE(run.err.starts_with(program + ": error: ")) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_NE(run.err.find(part), std::string::npos) << run.err;
    };
    {
        SCOPED_TRACE("no display");
        expectOneLine(manager_.RunToEnd(TW_SETUP, {"--prefix", prefix.string()},
                                        {"PATH=/usr/bin:/bin", "TMPDIR=" + tmp_.Text()}, false),
                      "no display");
    }
    {
        SCOPED_TRACE("a screen nobody sees, and no response file");
        // With the offscreen platform Qt starts without a display, but nobody could answer a
        // dialog there. The message therefore has to point to the response file as the way out.
        expectOneLine(manager_.RunToEnd(TW_SETUP, {"--prefix", prefix.string()},
                                        {"QT_QPA_PLATFORM=offscreen", "TMPDIR=" + tmp_.Text()}),
                      "--response");
    }
    {
        SCOPED_TRACE("a carrier without setup's texts");
        const std::string program = work_.In("bare-setup");
        uint64_t offset = 0;
        std::string error;
        // The real setup program gets a carrier with the archive alone. Packing with setup_pack
        // would have refused or added the texts, so the carrier is written directly.
        ASSERT_TRUE(CarrierWriter::Write(TW_SETUP, {{"setup.zip", zip_}}, program, 0, offset, error)) << error;
        // The carrier is started as a program, so it is given execute permission.
        fs::permissions(program, fs::perms(0755));
        // The response file gets the run past the refusal of the offscreen screen shown above, so
        // that the missing texts are what stops it.
        expectOneLine(manager_.RunToEnd(program, {"--response", response},
                                        {"QT_QPA_PLATFORM=offscreen", "TMPDIR=" + tmp_.Text()}),
                      "holds no setup.res");
    }
    {
        SCOPED_TRACE("a tree without the resource files");
        // Spoils the fixture's tree, so this block stands last.
        fs::remove_all(tree_ / "share");
        // Here it is setup_pack that refuses, so the line has to begin with its name, and it names
        // the full path of the file it misses.
        expectOneLine(manager_.RunToEnd(TW_SETUP_PACK, {TW_SETUP, tree_.string(), work_.In("packed")}),
                      (tree_ / "share" / "tidewell" / "setup.res").string(), "setup_pack");
        // A refused packing leaves no output, so nobody can take an incomplete program for a
        // finished one.
        EXPECT_FALSE(fs::exists(work_ / "packed"));
    }
    EXPECT_FALSE(fs::exists(prefix));
    EXPECT_TRUE(fs::is_empty(tmp_.Path())) << "no temporary folder is left";
}

TEST(SetupSplashTest, HasNoTitleBarAndSitsAtTheScreensCentre) {
    gui::test::Enable();
    gui::Application::Start();
    const std::string folder = tools::GetResourceFolder();
    tools::SetResourceFolder(TW_RES_DIR);
    // The path leads nowhere and the offset is 0, so the texts can come only from the resource
    // folder set above.
    SetupLoader loader("/nowhere/setup", 0, {});
    std::string why;
    ASSERT_TRUE(loader.OpenTexts(why)) << why;
    {
        // The splash is given the loader's texts by reference, so the loader has to outlive it;
        // the block makes sure that the splash goes first.
        SetupSplash splash(*loader.GetTexts());
        const gui::Size screen = gui::GetScreenSize();
        // On a screen no wider than the splash the centred position would be zero or negative, and
        // the check below would say little.
        ASSERT_GT(screen.width, SetupSplash::kWidth);
        EXPECT_TRUE(splash.GetWindow().IsVisible());
        EXPECT_FALSE(splash.GetWindow().HasTitleBar());
        // Half of the 300 by 80 window is taken off the screen's middle: on a screen of 1024 by
        // 768 that gives 362 and 344.
        EXPECT_EQ(splash.GetWindow().GetPos(), (gui::Point{screen.width / 2 - 150, screen.height / 2 - 40}));
        EXPECT_EQ(splash.GetWindow().GetOutputSize(), (gui::Size{300, 80}));
    }
    tools::SetResourceFolder(folder);
    // An ordinary top window keeps its title bar.
    gui::Window top = gui::Window::Create(gui::WindowKind::kTop, gui::Window(), 0);
    // The counter-check: if no window ever reported a title bar, the splash would pass its test
    // for the wrong reason.
    EXPECT_TRUE(top.HasTitleBar());
    top.Destroy();
}

TEST(SetupIniTest, SourceAndSwitches) {
    struct Case {
        std::vector<std::string> arguments;
        const char* extra;
    };
    // In these rows a switch counts when it is the first or the last argument and is ignored
    // between two others, as /NET is between "a" and "b". Capitals make no difference to /REMOVE,
    // -nodelete leaves no line, and network is written before removeable.
    const Case cases[] = {
        {{"/net", "/remove"}, "network=1\nremoveable=1\n"},
        {{"a", "/NET", "b"}, ""},
        {{"/REMOVE"}, "removeable=1\n"},
        {{"-nodelete", "/net"}, "network=1\n"},
        {{"/net", "x", "y"}, "network=1\n"},
        {{}, ""},
    };
    for (const Case& c : cases) {
        // With offset 0 the lines big and offset are left out altogether; they are not written
        // with a zero.
        EXPECT_EQ(SetupLoader::MakeSetupIni("/media/cd", 0, c.arguments),
                  std::string("[source]\npath=/media/cd\n[extra]\n") + c.extra);
    }
    EXPECT_EQ(SetupLoader::MakeSetupIni("/media/setup", 4242, {}),
              "[source]\npath=/media/setup\nbig=1\noffset=4242\n[extra]\n");
}

TEST(SetupSpaceTest, UnpackedSizeAndReserveMustFit) {
    // The reserve is 512000 bytes: 1000000 + 512000 = 1512000 is just enough and one byte less is
    // not. In the last check the free space is smaller than the size itself, where a subtraction
    // in unsigned numbers would wrap round to a huge remainder and wrongly report enough.
    EXPECT_TRUE(SetupLoader::HasSpace(1000000, 1512000));
    EXPECT_FALSE(SetupLoader::HasSpace(1000000, 1511999));
    EXPECT_FALSE(SetupLoader::HasSpace(1000000, 999999));
}

}  // namespace
