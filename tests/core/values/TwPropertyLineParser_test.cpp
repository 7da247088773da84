// The line parser: names, parameters and values, escapes, blanks, folding
// across blocks, and the limits that skip a line.
#include "core/values/TwPropertyLineParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Records each delivery as "name;p=v1,v2;q:value" with "!" after an
// incomplete value.
class Recorder final : public TwPropertyLineHandler {
public:
    // Called once for each value, so a line with three values gives three entries with the same
    // name and parameters. The name and the value are views and are copied into the entry, which
    // outlives the call.
    void HandleValue(std::string_view name, const std::vector<TwPropertyParam>& params, std::string_view value,
                     bool complete) override {
        std::string line(name);
        for (const TwPropertyParam& param : params) {
            line += ";" + param.name;
            // A parameter without values is recorded as its bare name, without "=".
            for (size_t i = 0; i < param.values.size(); ++i) line += (i == 0 ? "=" : ",") + param.values[i];
        }
        line += ":";
        line += value;
        if (!complete) line += "!";
        lines.push_back(line);
    }
    std::vector<std::string> lines;
};

// Finish does not deliver a last line that lacks its LF: from "Title:a\nUid:b" only Title arrives.
std::vector<std::string> Parse(const std::string& text, uint32_t* skipped = nullptr) {
    Recorder recorder;
    TwPropertyLineParser parser(recorder);
    parser.Feed(text.data(), text.size());
    parser.Finish();
    if (skipped != nullptr) *skipped = parser.GetSkippedLines();
    return recorder.lines;
}

using Lines = std::vector<std::string>;

// In "Title:a, b;  c" the comma ends a complete value and the semicolon an incomplete one, hence
// "b!"; blanks after either are dropped. A fold is CR LF and a blank or tab, and disappears even
// within a name. A bare LF before the colon does not end the line but becomes part of the name. An
// unknown escape such as \x keeps its backslash in a value.
TEST(TwPropertyLineParserTest, LineForms) {
    struct Case {
        const char* what;
        std::string text;
        Lines expected;
    };
    const Case cases[] = {
        {"plain", "Title:Lunch\n", {"Title:Lunch"}},
        {"CR LF", "Title:Lunch\r\nUid:1\r\n", {"Title:Lunch", "Uid:1"}},
        {"lone CR is text", "Title:a\rb\n", {"Title:a\rb"}},
        {"last line without LF", "Title:a\nUid:b", {"Title:a"}},
        {"values split by comma and semicolon", "Title:a, b;  c\n", {"Title:a", "Title:b!", "Title:c"}},
        {"escapes in values", "Title:a\\,b\\;c\\\\d\\ne\\:f\\x\n", {"Title:a,b;c\\d\ne\\:f\\x"}},
        {"colon in a value", "Url:http://x\n", {"Url:http://x"}},
        {"parameters", "Begin;user=U1;update=true:Events\n", {"Begin;user=U1;update=true:Events"}},
        {"parameter values", "N;a=1,2;b:v\n", {"N;a=1,2;b:v"}},
        {"escaped colon in a parameter", "N;a=x\\:y:v\n", {"N;a=x:y:v"}},
        {"blanks after = belong to the value", "N;a= x: v\n", {"N;a= x:v"}},
        {"blanks at the start of a line belong to the name", " N:v\n", {" N:v"}},
        {"fold", "Ti\r\n tle:x\r\n\tyz\n", {"Title:xyz"}},
        {"LF and blank is no fold", "Ti\n tle:x\n", {"Ti\n tle:x"}},
        {"empty value", "Title:\n", {"Title:"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Parse(c.text), c.expected);
    }
}

TEST(TwPropertyLineParserTest, BlocksSplitAnywhereParseAsOne) {
    const std::string text = "Begin:Events\r\nTi\r\n tle:a\\,b\r\nN;p=1:v\r\n\r\nEnd:Events\r\n";
    const Lines whole = Parse(text);
    // The CR of the empty line is dropped, while its LF is taken as the start of the next name.
    ASSERT_EQ(whole, (Lines{"Begin:Events", "Title:a,b", "N;p=1:v", "\nEnd:Events"}));
    // Tries each pair of cuts, empty blocks included. Some fall between CR and LF, before the
    // blank of a fold or after a backslash, so the parser must carry its state from one Feed to
    // the next and can't look ahead within a block.
    for (size_t a = 0; a <= text.size(); ++a) {
        for (size_t b = a; b <= text.size(); ++b) {
            Recorder recorder;
            TwPropertyLineParser parser(recorder);
            parser.Feed(text.data(), a);
            parser.Feed(text.data() + a, b - a);
            parser.Feed(text.data() + b, text.size() - b);
            parser.Finish();
            ASSERT_EQ(recorder.lines, whole) << "split at " << a << " and " << b;
        }
    }
}

TEST(TwPropertyLineParserTest, LinesBreakingALimitAreSkipped) {
    const std::string longText(TwPropertyLineParser::kMaxItemLength + 1, 'x');
    std::string manyParams = "N";
    // Counts up to and including the limit, so the line has one parameter more than allowed.
    for (size_t i = 0; i <= TwPropertyLineParser::kMaxParams; ++i) manyParams += ";p";
    std::string manyValues = "N;p=";
    for (size_t i = 0; i <= TwPropertyLineParser::kMaxParamValues; ++i) manyValues += "v,";
    struct Case {
        const char* what;
        std::string line;
    };
    const Case cases[] = {
        {"long value", "Title:" + longText + "\n"},
        {"long value after a good one", "Title:a," + longText + ",b\n"},
        {"long name", longText + ":v\n"},
        {"long parameter", "N;" + longText + ":v\n"},
        {"too many parameters", manyParams + ":v\n"},
        {"too many parameter values", manyValues + "v:v\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        uint32_t skipped = 0;
        const Lines lines = Parse(c.line + "Uid:1\n", &skipped);
        // Lines are counted, not the items in them: the line with a good value before the long one
        // counts once.
        EXPECT_EQ(skipped, 1u);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), "Uid:1");  // the next line is read again
        // Values read before the limit was broken may already have been delivered, so extra
        // entries are accepted as long as none contains the overlong item.
        for (const std::string& line : lines) EXPECT_LT(line.size(), TwPropertyLineParser::kMaxItemLength);
    }
    uint32_t skipped = 0;
    // An item of exactly kMaxItemLength characters still passes; the limit is broken by the next
    // one.
    EXPECT_EQ(Parse("Title:" + std::string(TwPropertyLineParser::kMaxItemLength, 'y') + "\n", &skipped).size(), 1u);
    EXPECT_EQ(skipped, 0u);
}

}  // namespace
