// The path settings table: the entries derived from the environment, their
// redirection by tests, and unset entries.
#include "platform/gui/path_settings.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>

namespace {

using test_support::ScopedEnvironment;

// Exercises a table of paths looked up by number and reached through the single instance Get()
// returns. One test sets environment variables, calls Reset() and reads the entries derived from
// them; the other overwrites entries with SetPath and checks that Reset() drops the changes. As
// both tests share that instance, TearDown resets it so a redirected path cannot reach the next
// test.
class PathSettingsTableTest : public ::testing::Test {
protected:
    void TearDown() override { gui::PathSettingsTable::Get().Reset(); }
};

TEST_F(PathSettingsTableTest, DerivedEntriesFollowTheEnvironment) {
    // Empty and null both count as unset. QUORHOME is used whole; without it "quorvel" is added to
    // XDG_CONFIG_HOME, as in row two, and failing that to HOME's .config, as in row three.
    const struct {
        const char* quorHome;
        const char* xdgConfig;
        const char* xdgDesktop;
        const char* home;
        std::string config;
        std::string desktop;
    } cases[] = {
        {"/q/home", "/x/config", "/x/desk", "/h", "/q/home", "/x/desk"},
        {"", "/x/config", nullptr, "/h", "/x/config/quorvel", "/h/Desktop"},
        {nullptr, nullptr, "", "/h", "/h/.config/quorvel", "/h/Desktop"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.config);
        ScopedEnvironment quor("QUORHOME", c.quorHome), config("XDG_CONFIG_HOME", c.xdgConfig),
            desktop("XDG_DESKTOP_DIR", c.xdgDesktop), home("HOME", c.home);
        gui::PathSettingsTable& table = gui::PathSettingsTable::Get();
        // Must follow the variables above, so that the entries come from this row and not the
        // previous one.
        table.Reset();
        EXPECT_EQ(table.GetPath(21), c.config);
        EXPECT_EQ(table.GetPath(42), c.config + "/data");
        EXPECT_EQ(table.GetPath(45), c.desktop);
        const std::optional<std::string> share = table.GetPath(30);
        ASSERT_TRUE(share);
        EXPECT_TRUE(share->ends_with("/share")) << *share;
        EXPECT_FALSE(table.GetPath(13));
        EXPECT_FALSE(table.GetPath(150));
    }
}

TEST_F(PathSettingsTableTest, TestsRedirectEntriesAndEmptyUnsets) {
    gui::PathSettingsTable& table = gui::PathSettingsTable::Get();
    table.SetPath(42, "/elsewhere/data");
    table.SetPath(150, "source");
    EXPECT_EQ(table.GetPath(42), "/elsewhere/data");
    EXPECT_EQ(table.GetText(150), "source");
    // An empty path unsets the entry: GetPath then has no value, while GetText still answers with
    // an empty string.
    table.SetPath(150, "");
    EXPECT_FALSE(table.GetPath(150));
    EXPECT_EQ(table.GetText(150), "");
    table.Reset();
    EXPECT_NE(table.GetPath(42), "/elsewhere/data");
}

}  // namespace
