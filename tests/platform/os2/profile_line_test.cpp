/*
 * Feeds single lines to ParseProfileLine and compares the kind, name, value and hasValue it gives
 * back with a table of expected results. Two syntaxes share the table: the default one, and one
 * without sections that takes "#" as well as ";" for a comment. The checks in the loop are
 * EXPECTs, so a row that fails does not keep the later rows from running.
 */
#include "platform/os2/profile_line.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

using os2::ParseProfileLine;
using os2::ProfileLine;
using os2::ProfileSyntax;
using Kind = ProfileLine::Kind;

TEST(ProfileLine, ReadsHeadersKeysAndCommentsAsEachFileKnowsThem) {
    const ProfileSyntax profile;
    // twserver.conf: no sections, "#" comments too.
    const ProfileSyntax settings{.sections = false, .commentMarks = "#;"};
    struct Case {
        std::string_view line;
        const ProfileSyntax& syntax;
        Kind kind;
        std::string_view name, value;
        // Tells "key=" from "just words": value is empty for both, but only the first has a "=".
        bool hasValue;
    };
    const Case cases[] = {
        {" [ Main Section ] ", profile, Kind::kSection, "Main Section", "", false},
        {"[a]b]", profile, Kind::kSection, "a]b", "", false},   // up to the last "]"
        {"[a] ; note", profile, Kind::kSection, "a", "", false},
        {"[ ]", profile, Kind::kSection, "", "", false},
        {"[]", profile, Kind::kKey, "[]", "", false},           // "]" too close: no header
        {"[open", profile, Kind::kKey, "[open", "", false},
        {"\tkey = a = b \t", profile, Kind::kKey, "key", "a = b", true},
        {"key=", profile, Kind::kKey, "key", "", true},
        {"=value", profile, Kind::kKey, "", "value", true},
        {"just words", profile, Kind::kKey, "just words", "", false},
        {"  ; key=value", profile, Kind::kNothing, "", "", false},
        {"# key=value", profile, Kind::kKey, "# key", "value", true},
        {" \t ", profile, Kind::kNothing, "", "", false},
        {"", profile, Kind::kNothing, "", "", false},
        // A CR LF line split at the LF: the CR is a blank, wherever it stands
        // next to one.
        {"\rkey\r=\rvalue \r", settings, Kind::kKey, "key", "value", true},
        {"a\rb = c", settings, Kind::kKey, "a\rb", "c", true},
        {"# key=value", settings, Kind::kNothing, "", "", false},
        {"; key=value", settings, Kind::kNothing, "", "", false},
        {"[Main]", settings, Kind::kKey, "[Main]", "", false},
        {"[a=b]", settings, Kind::kKey, "[a", "b]", true},
        {"ListenAddress = \"::1\"", settings, Kind::kKey, "ListenAddress", "\"::1\"", true},
    };
    for (const Case& c : cases) {
        // PrintToString writes tabs and CRs as escapes, which keeps blank-only lines readable. The
        // address of syntax tells the two syntaxes apart, so a row has to refer to one of the
        // objects above, not to a copy.
        SCOPED_TRACE(testing::PrintToString(std::string(c.line)) + (&c.syntax == &profile ? " (profile)" : " (settings)"));
        const ProfileLine parsed = ParseProfileLine(c.line, c.syntax);
        EXPECT_EQ(parsed.kind, c.kind);
        EXPECT_EQ(parsed.name, c.name);
        EXPECT_EQ(parsed.value, c.value);
        EXPECT_EQ(parsed.hasValue, c.hasValue);
        // Names and values are views into the line, never copies.
        if (!parsed.name.empty()) {
            // For "\tkey = a = b \t" the name runs from offset 1 to 4, inside the line. An empty
            // name is left out, as its pointer need not lie in the line.
            EXPECT_GE(parsed.name.data(), c.line.data());
            EXPECT_LE(parsed.name.data() + parsed.name.size(), c.line.data() + c.line.size());
        }
    }
}

}  // namespace
