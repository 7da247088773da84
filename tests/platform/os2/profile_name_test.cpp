/*
 * Checks where profiles are looked for: first the folder that the environment selects, then the
 * full path made from an optional prefix and a name. The environment is set through scoped
 * objects, and the paths that depend on the running program are worked out from its own location,
 * so the expectations hold wherever the tests are built.
 */
#include "platform/os2/profile_name.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>

namespace {

using test_support::ScopedEnvironment;

TEST(ProfileFolder, FollowsQuorhomeThenXdgThenHome) {
    ScopedEnvironment home("HOME", "/home/someone");
    {
        ScopedEnvironment quorhome("QUORHOME", "/q");
        ScopedEnvironment xdg("XDG_CONFIG_HOME", "/x");
        EXPECT_EQ(os2::GetProfileFolder(), "/q");
    }
    {
        // An empty QUORHOME counts as unset, so the next variable decides. Unlike QUORHOME, the
        // folder from XDG_CONFIG_HOME gets "/quorvel" added.
        ScopedEnvironment quorhome("QUORHOME", "");
        ScopedEnvironment xdg("XDG_CONFIG_HOME", "/x");
        EXPECT_EQ(os2::GetProfileFolder(), "/x/quorvel");
    }
    ScopedEnvironment quorhome("QUORHOME", nullptr);
    ScopedEnvironment xdg("XDG_CONFIG_HOME", nullptr);
    EXPECT_EQ(os2::GetProfileFolder(), "/home/someone/.config/quorvel");
}

TEST(ResolveProfileName, PrefixesNameTheirFolders) {
    ScopedEnvironment quorhome("QUORHOME", "/q");
    const std::string program = os2::GetProgramPath();
    ASSERT_FALSE(program.empty());
    // "?#" stands for the install folder: the program's folder, or its parent if that folder is
    // called "bin". A program /opt/p/bin/t gives /opt/p, while /opt/p/t gives /opt/p too.
    std::string install = program.substr(0, program.rfind('/'));
    if (install.substr(install.rfind('/') + 1) == "bin") install = install.substr(0, install.rfind('/'));

    struct Case {
        std::optional<std::string_view> prefix;
        std::string_view name;
        std::optional<std::string> expected;
    };
    // ".ini" is added only if the last part of the name has no extension: "a.cfg" stays, while
    // "dir.d/a" becomes "dir.d/a.ini" because its dot belongs to a folder. An empty prefix and a
    // name with a NUL inside give no path at all.
    const Case cases[] = {
        {std::nullopt, "rox", "/q/rox.ini"},
        {"?$", "qdaemon.ini", "/q/qdaemon.ini"},
        {"?~", "a.cfg", "/q/a.cfg"},
        {"?^", "a", "/q/a.ini"},
        {"?~/sub", "a", "/q/sub/a.ini"},
        {"?$\\sub", "a", "/q/sub/a.ini"},
        {"?#", "a", install + "/a.ini"},
        {"?#\"Product\"/etc", "a", install + "/etc/a.ini"},
        {"?$x", "a", "?$x/a.ini"},  // not a prefix: the text is the folder
        {"/srv/conf/", "dir.d/a", "/srv/conf/dir.d/a.ini"},
        {"", "a", std::nullopt},
        {"?$", std::string_view("a\0b", 3), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.prefix.value_or("(none)")) + " " + std::string(c.name));
        EXPECT_EQ(os2::ResolveProfileName(c.prefix, c.name), c.expected);
    }
    // An empty name falls back to the base name of the program.
    EXPECT_EQ(os2::ResolveProfileName(std::nullopt, ""), "/q/" + os2::GetProgramBaseName() + ".ini");
    EXPECT_EQ(os2::GetProgramBaseName(), std::filesystem::read_symlink("/proc/self/exe").filename().string());
}

}  // namespace
