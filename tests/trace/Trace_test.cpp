/*
 * Traces for real into a scratch folder and compares the lines of the trace file with the text
 * expected. The fixture gives the settings and the temporary files folders of their own and fixes
 * the clock, so that lines can be compared character by character. A typical test writes settings,
 * calls TraceInit, pairs each TraceSetContext, which describes the next record, with a TraceWrite,
 * and reads the file after TraceEnd. The switches, the clock and the diagnostic sink belong to the
 * process, so a test must not leave them changed for the next. The tests of source positions and
 * exported names need no trace file and so no fixture.
 */
#include "trace/Trace.h"
#include "trace/TraceDiagnostics.h"

#include "platform/os2/profile_name.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <sstream>
#include <thread>

// Each test ends the trace (TraceEnd), so the next one starts as a fresh
// process would: uninitialised, a new file numbered from 0.
namespace {

constexpr const char* kSource = "$Id: trace.c,v 1.5 1999/08/04 17:41:49 build Exp $";

// Stands in for the clock: each line's time field is then 17414900, and only the start line's date
// still varies.
uint32_t FixedTime() {
    return 17414900;
}

// A last line without a newline counts too, and a file that cannot be opened gives no lines.
std::vector<std::string> Lines(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class TraceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home_.IsValid() && temp_.IsValid());
        // Both go back when the test ends: the next test's folders are made
        // where TMPDIR points.
        home_set_.emplace("QUORHOME", home_.Text().c_str());
        temp_set_.emplace("TMPDIR", temp_.Text().c_str());
        trace::SetTimeOfDayClock(&FixedTime);
        // The switches are globals that an earlier test may have left on, so each test starts with
        // both off.
        TraceOn = 0;
        ErrorTraceOn = 0;
    }
    void TearDown() override {
        (void)TraceEnd(nullptr, 0);
        trace::SetTimeOfDayClock(nullptr);
    }
    // Replaces the whole profile, so a test may call it again for its next case. The stream is a
    // temporary, closed at the end of its statement, so TraceInit can read the settings straight
    // afterwards.
    void WriteSettings(const std::string& lines) {
        const std::optional<std::string> name = os2::ResolveProfileName(std::nullopt, "");
        ASSERT_TRUE(name);
        std::ofstream(*name) << "[TraceLevel]\n" << lines;
    }
    // Starts tracing with settings; the trace file's name.
    std::string Start(const std::string& settings) {
        WriteSettings(settings);
        // Needed before TraceInit, which is seen here only to switch tracing off. Where it does,
        // the name returned is empty. The name is copied into a string, so it can still be used
        // after TraceEnd.
        TraceOn = 1;
        EXPECT_EQ(TraceInit("calendar"), 1);
        return trace::GetOpenFileName();
    }
    // The limit each category's start line shows.
    static std::vector<long> LimitsIn(const std::string& file) {
        std::vector<long> limits;
        // The whole line must match: "     17414900;0006;I;Trace limits: Disk 5" gives 5. The
        // header lists the categories in order, so an index in the result is a category's number.
        const std::regex limit(R"(     \d+;\d{4};I;Trace limits: \w+ (\d+))");
        for (const std::string& line : Lines(file)) {
            std::smatch m;
            if (std::regex_match(line, m, limit)) limits.push_back(std::stol(m[1]));
        }
        return limits;
    }

    test_support::TempFolder home_{"tw-trace-home"};
    test_support::TempFolder temp_{"tw-trace-tmp"};
    // Declared after the folders and so destroyed before them: the variables go back while the
    // folders they name still exist.
    std::optional<test_support::ScopedEnvironment> home_set_;
    std::optional<test_support::ScopedEnvironment> temp_set_;
};

TEST_F(TraceTest, LinesAreWrittenExactlyAsFormatted) {
    const std::string file = Start("TraceOn=1\nDisk=5\n");
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(file.rfind(temp_.Text() + "/TRC", 0), 0u);
    // The arguments show up in the record below: 42 as 0042, category 5, no error, level 1. The
    // fourth argument set to 1 turns the five leading spaces into ##E##.
    ASSERT_EQ(TraceSetContext(42, kSource, 5, 0, 1), 0);
    EXPECT_EQ(TraceWrite("first"), 0);
    ASSERT_EQ(TraceSetContext(42, kSource, 5, 1, 1), 0);
    EXPECT_EQ(TraceWrite("room %s on floor %d", "B", 2), 0);
    (void)TraceEnd(nullptr, 0);

    const std::vector<std::string> lines = Lines(file);
    // One start line, seven limits, three lines on process and host, two records and the end line.
    // The header takes numbers 0000 to 0010, so a file's first record is 0011.
    ASSERT_EQ(lines.size(), 14u);
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(     17414900;0000;I;Trace start: \d+ \w{3} \w{3} [ \d]\d \d\d:\d\d:\d\d \d{4})")))
        << lines[0];
    const char* names[] = {"Net", "Process", "Bench", "Thread", "Flow", "Disk", "Lock"};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(lines[1 + i], "     17414900;000" + std::to_string(1 + i) + ";I;Trace limits: " + names[i] +
                                    (i == 5 ? " 5" : " 1"));
    }
    EXPECT_EQ(lines[8], "     17414900;0008;I;Process name: calendar");
    // Process id, host, thread and user are expected as fixed text, the same wherever the test
    // runs.
    EXPECT_EQ(lines[9], "     17414900;0009;I;Process id: 12345");
    EXPECT_EQ(lines[10], "     17414900;0010;I;Host name: Host XY");
    EXPECT_EQ(lines[11], "     17414900;0011;T;5;1;Thread NN;User NN;0042;trace.c;1.5;first");
    EXPECT_EQ(lines[12], "##E##17414900;0012;T;5;1;Thread NN;User NN;0042;trace.c;1.5;room B on floor 2");
    EXPECT_EQ(lines[13], "end trace: 17414900 ");

    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // The mask drops the file type bits; what remains lets only the owner read and write the
    // trace.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(TraceTest, SettingsSetTheLimitsAndNeverSwitchTracingOn) {
    struct Case {
        const char* settings;
        std::vector<long> limits;
    };
    // Limits run from Net to Lock. A category's own line wins over All, and without either the
    // limit is 1. All=99 is not taken and leaves 1; " 7abc" reads as 7; Flow=-0 leaves the 7 from
    // All.
    const Case cases[] = {
        {"TraceOn=1\n", {1, 1, 1, 1, 1, 1, 1}},
        {"TraceOn=1\nAll=99\n", {1, 1, 1, 1, 1, 1, 1}},
        {"TraceOn=1\nAll=3\nDisk=5\n", {3, 3, 3, 3, 3, 5, 3}},
        {"TraceOn=1\nAll=0\nNet=2\nLock=x\n", {2, 0, 0, 0, 0, 0, 0}},
        {"TraceOn=1\nAll= 7abc\nFlow=-0\n", {7, 7, 7, 7, 7, 7, 7}},
        {"TraceOn=yes\n", {}},  // no digits: 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        const std::string file = Start(c.settings);
        if (std::string_view(c.settings).find("TraceOn=1") == std::string_view::npos) {
            // 0 switches tracing off, so no file is made.
            EXPECT_EQ(TraceOn, 0);
            EXPECT_TRUE(file.empty());
            continue;
        }
        ASSERT_FALSE(file.empty());
        (void)TraceEnd(nullptr, 0);
        EXPECT_EQ(LimitsIn(file), c.limits);
    }
}

TEST_F(TraceTest, NoProfileSwitchesBothOffAndMakesNoFile) {
    TraceOn = 1;
    ErrorTraceOn = 1;
    // No settings were written, so the profile is missing. TraceInit still returns 1: the
    // switches, not the result, tell that tracing is off.
    EXPECT_EQ(TraceInit("calendar"), 1);
    EXPECT_EQ(TraceOn, 0);
    EXPECT_EQ(ErrorTraceOn, 0);
    EXPECT_STREQ(trace::GetOpenFileName(), "");
    EXPECT_TRUE(std::filesystem::is_empty(temp_.Path()));
    ASSERT_EQ(TraceSetContext(1, kSource, 0, 1, 1), 0);
    // With tracing off a write returns 0, the same as for a written record, and makes no file.
    EXPECT_EQ(TraceWrite("nothing"), 0);
    EXPECT_TRUE(std::filesystem::is_empty(temp_.Path()));
}

TEST_F(TraceTest, FirstRecordWithoutInitInitialisesAsNN) {
    WriteSettings("TraceOn=1\n");
    TraceOn = 1;
    // Limits start at 0: without one set, the record would be filtered
    // out before anything else happens.
    EXPECT_EQ(TraceSetLimit(0, 1), 0);
    ASSERT_EQ(TraceSetContext(7, kSource, 0, 0, 1), 0);
    // This write does the initialising: it reads the settings and writes the eleven header lines
    // before its own record. No name was handed to TraceInit, hence NN.
    EXPECT_EQ(TraceWrite("hello"), 0);
    const std::string file = trace::GetOpenFileName();
    (void)TraceEnd(nullptr, 0);
    const std::vector<std::string> lines = Lines(file);
    ASSERT_EQ(lines.size(), 13u);
    EXPECT_EQ(lines[8], "     17414900;0008;I;Process name: NN");
    EXPECT_EQ(lines[11], "     17414900;0011;T;0;1;Thread NN;User NN;0007;trace.c;1.5;hello");
}

TEST_F(TraceTest, RecordsOutsideTheirLimitsAreFilteredOut) {
    const std::string file = Start("TraceOn=1\nAll=3\nDisk=5\n");
    struct Case {
        uint16_t category;
        uint16_t level;
        int result;
    };
    // A record is written, with result 0, when its category is 0 to 6 and its level lies between 1
    // and the category's limit, here 3 for Net and 5 for Disk. Otherwise the result is 1.
    const Case cases[] = {
        {0, 0, 1},  // level 0 is never written
        {5, 0, 1},  {0, 3, 0}, {0, 4, 1}, {5, 5, 0}, {5, 6, 1},
        {7, 1, 1},  // no such category
        {0xFFFF, 1, 1},
    };
    int written = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.category << "/" << c.level);
        ASSERT_EQ(TraceSetContext(1, kSource, c.category, 0, c.level), 0);
        EXPECT_EQ(TraceWrite("c%u l%u", c.category, c.level), c.result);
        written += c.result == 0;
    }
    EXPECT_EQ(TraceSetLimit(9, 50), 9);  // left alone
    // Level 4 of category 0 was refused in the table; raising the limit from 3 to 4 lets it
    // through at once.
    EXPECT_EQ(TraceSetLimit(0, 4), 0);
    ASSERT_EQ(TraceSetContext(1, kSource, 0, 0, 4), 0);
    EXPECT_EQ(TraceWrite("now within"), 0);
    (void)TraceEnd(nullptr, 0);
    const std::vector<std::string> lines = Lines(file);
    // Eleven header lines, the two table records that passed, "now within" and the end line make
    // 15. Refused records leave no line and take no place among the others.
    ASSERT_EQ(lines.size(), 11u + written + 1 + 1);
    EXPECT_NE(lines[11].find(";c0 l3"), std::string::npos);
    EXPECT_NE(lines[12].find(";c5 l5"), std::string::npos);
    EXPECT_NE(lines[13].find(";now within"), std::string::npos);
}

TEST_F(TraceTest, LongMessagesAreCutAt9999Characters) {
    const std::string file = Start("TraceOn=1\n");
    ASSERT_EQ(TraceSetContext(1, kSource, 0, 0, 1), 0);
    const std::string message(20000, 'm');
    EXPECT_EQ(TraceWrite("%s", message.c_str()), 0);
    (void)TraceEnd(nullptr, 0);
    const std::vector<std::string> lines = Lines(file);
    ASSERT_EQ(lines.size(), 13u);
    const std::string prefix = "     17414900;0011;T;0;1;Thread NN;User NN;0001;trace.c;1.5;";
    ASSERT_EQ(lines[11].rfind(prefix, 0), 0u);
    // The cut counts the message alone, not the fields before it. The line count above shows that
    // the cut line still ends in a newline.
    EXPECT_EQ(lines[11].size() - prefix.size(), 9999u);
}

TEST_F(TraceTest, ThreadsTracingAtOnceLeaveWholeLinesWithRisingNumbers) {
    const std::string file = Start("TraceOn=1\nAll=5\n");
    constexpr int kRecords = 300;
    // Sets the context anew before each write, while the other thread may run between the two
    // calls. The fields stay together only if each thread has a context of its own. Category 2
    // gives context 102 and level 2, category 4 gives 104 and level 4, so a mixed line shows.
    auto writer = [](uint16_t category) {
        for (int i = 0; i < kRecords; ++i) {
            (void)TraceSetContext(static_cast<uint16_t>(100 + category), kSource, category, 0, category);
            (void)TraceWrite("from %u record %d", category, i);
        }
    };
    std::thread one(writer, 2);
    std::thread two(writer, 4);
    one.join();
    two.join();
    (void)TraceEnd(nullptr, 0);

    const std::regex record(R"(     17414900;(\d{4,});T;(\d);(\d);Thread NN;User NN;(\d{4});trace\.c;1\.5;from (\d) record (\d+))");
    unsigned long expected = 11;
    int seen[5] = {};
    for (const std::string& line : Lines(file)) {
        if (line.find(";T;") == std::string::npos) continue;
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, record)) << line;
        // Numbers must rise by one in the order of the lines, so taking a number and writing the
        // line may not be split by the other thread.
        EXPECT_EQ(std::stoul(m[1]), expected++);
        // Every field of a line comes from one thread's record.
        const std::string category = m[2];
        EXPECT_EQ(m[3], category);
        EXPECT_EQ(m[4], "010" + category);
        EXPECT_EQ(m[5], category);
        // Counts per category: each thread's records must appear in the order it wrote them, with
        // none lost or doubled.
        EXPECT_EQ(std::stoi(m[6]), seen[std::stoi(category)]++);
    }
    EXPECT_EQ(seen[2], kRecords);
    EXPECT_EQ(seen[4], kRecords);
}

TEST(TraceSourcePosition, KeepsFileAndRevision) {
    // The leading "$Id: " goes, the ",v " before the revision becomes ";", and what follows the
    // revision is dropped. "short" has just five characters, so nothing is left of it.
    const std::pair<const char*, const char*> cases[] = {
        {kSource, "trace.c;1.5"},
        {"$Id: TwEvent.cpp,v 1.12 2000/01/31 10:00:00 x Exp $", "TwEvent.cpp;1.12"},
        {"$Id$", ""},
        {"", ""},
        {"short", ""},
        {"$Id: no slash here", "no slash here"},
        {"$Id: a/b", ""},  // a "/" closer than five characters leaves nothing
    };
    for (const auto& [source, position] : cases) {
        char out[128];
        trace::SourcePosition(source, out, sizeof out);
        EXPECT_STREQ(out, position) << source;
    }
    char out[8];
    // A null source still gives a terminated, empty string.
    trace::SourcePosition(nullptr, out, sizeof out);
    EXPECT_STREQ(out, "");
}

TEST_F(TraceTest, VersionRecordAndFileNamesAreNewAllocations) {
    // One block with texts at fixed offsets, which the caller releases with free.
    char* info = GetVersionInfo();
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info, "17:41:49");
    EXPECT_STREQ(info + 20, "Aug  4 1999");
    EXPECT_STREQ(info + 40, "517");
    // A single character with no terminator: the next text starts right behind it, at 46.
    EXPECT_EQ(info[45], 'a');
    EXPECT_STREQ(info + 46, "4136");
    char* again = GetVersionInfo();
    // Both blocks are still held here, so different addresses prove separate allocations.
    EXPECT_NE(again, info);
    std::free(again);
    std::free(info);

    char* name = TraceFileName();
    ASSERT_NE(name, nullptr);
    const std::string text = name;
    std::free(name);
    // The folder's name goes into a pattern, so its special characters are escaped first: "a.b"
    // becomes "a\.b" and matches only itself.
    EXPECT_TRUE(std::regex_match(text, std::regex(std::regex_replace(temp_.Text(), std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") + R"(/TRC\d{5}\.tmp)"))) << text;
    // Only a name is made up; the file is not created.
    EXPECT_FALSE(std::filesystem::exists(text));

    // A folder whose names do not fit 99 characters gives none, and tracing
    // goes off rather than writing elsewhere.
    const std::string deep = temp_.In(std::string(100, 'd'));
    // The folder really exists, so it is the length of the name that is refused. TMPDIR, changed
    // next, goes back with temp_set_.
    ASSERT_TRUE(std::filesystem::create_directory(deep));
    ::setenv("TMPDIR", deep.c_str(), 1);
    EXPECT_EQ(TraceFileName(), nullptr);
    WriteSettings("TraceOn=1\n");
    TraceOn = 1;
    EXPECT_EQ(TraceInit("calendar"), 1);
    EXPECT_EQ(TraceOn, 0);
}

TEST_F(TraceTest, DiagnosticsHandedToTheTraceBecomeRecords) {
    const std::string file = Start("TraceOn=1\n");
    HandDiagnosticsToTrace();
    tools::Diagnose(tools::DiagnosticLevel::kError, "qdaemon", "the pipe failed");
    tools::Diagnose(tools::DiagnosticLevel::kInfo, "qdaemon", "started");
    // The sink outlives the test, so it is taken away before the trace ends; later diagnostics
    // would otherwise still go to the trace.
    tools::SetDiagnosticSink({});
    (void)TraceEnd(nullptr, 0);
    const std::vector<std::string> lines = Lines(file);
    ASSERT_EQ(lines.size(), 14u);
    // Diagnostics come as category 4, level 1, context 0000, with their source where file and
    // revision stand otherwise. The level's name leads the text, and an error also gets the ##E##
    // mark.
    EXPECT_EQ(lines[11], "##E##17414900;0011;T;4;1;Thread NN;User NN;0000;qdaemon;error: the pipe failed");
    EXPECT_EQ(lines[12], "     17414900;0012;T;4;1;Thread NN;User NN;0000;qdaemon;info: started");
}

TEST(TraceLibrary, ExportsItsFunctionsAndSwitchesByName) {
    // RTLD_NOW resolves the functions the library needs at once, so a missing one fails here and
    // not at a later call.
    void* library = ::dlopen(TW_TRACE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << ::dlerror();
    for (const char* name : {"TraceOn", "ErrorTraceOn", "TraceSetContext", "TraceOpenFile", "TraceSetLimit",
                             "TraceReadSettings", "TraceWriteArgs", "TraceWriteProcessHeader", "TraceInit",
                             "TraceWrite", "TraceEnd", "TraceFileName", "GetVersionInfo", "TraceReportDiagnostic"}) {
        EXPECT_NE(::dlsym(library, name), nullptr) << name;
    }
    // Nothing of its insides.
    EXPECT_EQ(::dlsym(library, "_ZN5trace17SetTimeOfDayClockEPFjvE"), nullptr);
    using Version = char* (*)();
    // Called through the address looked up, so it is the loaded library's own function that runs,
    // not one linked into the test.
    auto version = reinterpret_cast<Version>(::dlsym(library, "GetVersionInfo"));
    ASSERT_NE(version, nullptr);
    char* info = version();
    EXPECT_STREQ(info + 40, "517");
    std::free(info);
    ::dlclose(library);
}

}  // namespace
