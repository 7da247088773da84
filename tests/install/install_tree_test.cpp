// cmake --install into a fresh prefix gives the tree setup packs and qdaemon
// starts daemons from: programs in bin that run from there, the libraries
// with their version in lib, the resources and the time zones in
// share/tidewell, the install script, and the user unit that runs qdaemon.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/program_run.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

// Returns the bytes of the file unchanged, line ends included, so two files can be compared with
// ==. A file that cannot be opened gives the empty string and no error, and so does an empty one.
std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

// The steps build on each other: the install fills prefix, the checks of names and links read it,
// and the programs are then started from it by full path. Only the first two conditions end the
// test at once; the later ones are EXPECTs, so one run reports every missing file and every
// failing program.
TEST(InstallTreeTest, TheInstalledProgramsRunFromTheirTree) {
    test_support::TempFolder scratch("tw-install");
    ASSERT_TRUE(scratch.IsValid());
    const fs::path prefix = scratch / "prefix";
    // The prefix is given here, at install time, and lies in a scratch folder this test has just
    // made, so nothing from an earlier install can stand in for a file this one left out.
    const test_support::ProgramRun install =
        test_support::RunToEnd(TW_CMAKE, {"--install", TW_BUILD_DIR, "--prefix", prefix.string()}, "", std::nullopt,
                               std::chrono::seconds(600));
    ASSERT_EQ(install.code, 0) << install.out << install.err;

    // Part of four library names and of the --version answer below: with version 1.2.3 the loop
    // looks for lib/libtwc517tx.so.1.2.3. libisv517tx.so is expected without it.
    const std::string version = TW_TEST_PROJECT_VERSION;
    for (const std::string& file : std::vector<std::string>{"bin/twserver",
                                                            "bin/qdaemon",
                                                            "bin/qschdled",
                                                            "bin/qadmind",
                                                            "bin/prpctl",
                                                            "bin/qdadmin",
                                                            "bin/setup",
                                                            "bin/setup_pack",
                                                            "bin/tw_runas",
                                                            "bin/tw_mailread",
                                                            "bin/prpctl.scr",
                                                            "lib/libtwc517tx.so." + version,
                                                            "lib/librox517tx.so." + version,
                                                            "lib/libtw517tx.so." + version,
                                                            "lib/libtcx517tx.so." + version,
                                                            "lib/libisv517tx.so",
                                                            "share/tidewell/setup.res",
                                                            "share/tidewell/isv517.res",
                                                            "share/tidewell/tw517.res",
                                                            "share/tidewell/qda517.res",
                                                            "share/tidewell/defcal.txt",
                                                            "share/tidewell/twimport.ini",
                                                            "share/tidewell/defuser.txt",
                                                            "share/tidewell/rox517tx.jar",
                                                            "share/wizard/eventrq.htm",
                                                            "installs.scr",
                                                            "lib/systemd/user/qdaemon.service"}) {
        // symlink_status looks at the entry itself, so a link to a regular file does not count as
        // one. A missing file gives false here rather than an exception, and the loop goes on to
        // the next name.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(prefix / file))) << file;
    }
    // Setup packs plain files only: no development links.
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(prefix)) {
        // Walks the whole tree, so it also finds links that the list above does not name, such as
        // a plain libtwc517tx.so beside the versioned file.
        EXPECT_FALSE(entry.is_symlink()) << entry.path();
    }
    // The line breaks on both sides make this match one whole line: "#ExecStart=..." or a path
    // followed by arguments would fail. The path must be the one under this prefix.
    EXPECT_NE(ReadAll(prefix / "lib/systemd/user/qdaemon.service")
                  .find("\nExecStart=" + (prefix / "bin" / "qdaemon").string() + "\n"),
              std::string::npos);

    // Run from the tree, with nothing of the build tree in reach.
    test_support::TempFolder home("tw-install-home");
    // All three folder variables point at one new, empty folder, so anything a program writes to
    // its home shows up there. No library path is set.
    const std::vector<std::string> environment{"PATH=/usr/bin:/bin", "HOME=" + home.Text(), "QUORHOME=" + home.Text(),
                                               "XDG_RUNTIME_DIR=" + home.Text()};
    const test_support::ProgramRun server =
        test_support::RunToEnd((prefix / "bin/twserver").string(), {"--version"}, "", environment);
    EXPECT_EQ(server.code, 0) << server.err;
    EXPECT_EQ(server.out, "twserver (Tidewell " + version + ")\n");
    const test_support::ProgramRun manager =
        test_support::RunToEnd((prefix / "bin/qdaemon").string(), {"--help"}, "", environment);
    EXPECT_EQ(manager.code, 0) << manager.err;
    EXPECT_TRUE(manager.out.starts_with("qdaemon: ")) << manager.out;
    // Has to stand before the -adduser run, which gets the same home: it says that --version and
    // --help leave nothing behind, and nothing about adding a user.
    EXPECT_TRUE(fs::is_empty(home.Path()));

    // The server finds its time zones in the tree: a new configuration
    // folder gets the installed copy.
    const fs::path config = scratch / "config";
    // Only the configuration folder is made here, and it stays empty; the data folder is just
    // named to the server.
    fs::create_directories(config);
    const test_support::ProgramRun added = test_support::RunToEnd(
        (prefix / "bin/twserver").string(),
        {"-c", config.string(), "-d", (scratch / "data").string(), "-adduser", "ann"}, "secret\n", environment);
    EXPECT_EQ(added.code, 0) << added.out << added.err;
    // The test itself never puts defcal.txt into config, so equal contents mean that the -adduser
    // run copied it.
    EXPECT_EQ(ReadAll(config / "defcal.txt"), ReadAll(prefix / "share/tidewell/defcal.txt"));
}

}  // namespace
