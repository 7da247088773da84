/*
 * Checks how diagnostics are worded and where they go. A report carries a level, a component and a
 * text, and reaches the installed sink or, with none installed, stderr. Since the sink belongs to
 * the whole process, each test that replaces it must hand it back before it ends. What the default
 * sink writes is seen by pointing descriptor 2 at a file and reading that file afterwards.
 */
#include "platform/tools/diagnostics.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/test_support.h"

namespace {

using tools::DiagnosticLevel;

// Sends what is written on stderr into a file while it lives.
class StderrToFile {
public:
    // Flushes first, so text already buffered goes to the old stderr and not into the file. The
    // duplicate keeps the old target open while descriptor 2 points elsewhere.
    explicit StderrToFile(const std::string& path) : path_(path) {
        std::fflush(stderr);
        saved_ = ::dup(2);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, 2);
        ::close(fd);
    }
    ~StderrToFile() { Restore(); }
    // Puts stderr back and returns what was written meanwhile.
    std::string Restore() {
        // A saved_ of -1 means stderr is back in place, so the destructor after an explicit
        // Restore does not switch it again.
        if (saved_ >= 0) {
            // Anything still buffered belongs to the file and must be written before the switch.
            std::fflush(stderr);
            ::dup2(saved_, 2);
            ::close(saved_);
            saved_ = -1;
        }
        std::ostringstream text;
        text << std::ifstream(path_).rdbuf();
        return text.str();
    }

private:
    std::string path_;
    // The duplicate of the original stderr, or -1 once it has been restored.
    int saved_ = -1;
};

// The formatted line has the shape "component: level: text" and carries no line end of its own;
// the default sink adds that. An empty text still leaves the space after the level.
TEST(Diagnostics, LineNamesComponentLevelAndText) {
    struct Case {
        DiagnosticLevel level;
        const char* component;
        const char* text;
        const char* line;
    };
    const Case kCases[] = {
        {DiagnosticLevel::kError, "storage", "closing x failed", "storage: error: closing x failed"},
        {DiagnosticLevel::kWarning, "twserver", "line 2: unknown key", "twserver: warning: line 2: unknown key"},
        {DiagnosticLevel::kInfo, "twrc", "out.res not written", "twrc: info: out.res not written"},
        // A compiler's fault: the component is the source position.
        {DiagnosticLevel::kError, "a.rc:3", "unknown record", "a.rc:3: error: unknown record"},
        // A text that brings its own line end keeps one.
        {DiagnosticLevel::kError, "x", "ends\n", "x: error: ends"},
        {DiagnosticLevel::kInfo, "x", "", "x: info: "},
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(tools::FormatDiagnostic(c.level, c.component, c.text), c.line);
    }
}

TEST(Diagnostics, DefaultSinkWritesOneLineToStderr) {
    test_support::TempFolder folder("twdiag");
    ASSERT_TRUE(folder.IsValid());
    // Declared after the folder, so it is destroyed first and stderr leaves the file before the
    // folder object goes.
    StderrToFile redirect(folder.In("stderr.txt"));
    tools::Diagnose(DiagnosticLevel::kError, "storage", "stream 5 was not written");
    // Only the end of the text is treated specially: a line break inside it stays, and the second
    // line gets no prefix.
    tools::Diagnose(DiagnosticLevel::kWarning, "twserver", "two\nlines");
    EXPECT_EQ(redirect.Restore(), "storage: error: stream 5 was not written\ntwserver: warning: two\nlines\n");
}

TEST(Diagnostics, ReplacedSinkHearsEveryReportAndGivesWayAgain) {
    test_support::TempFolder folder("twdiag");
    ASSERT_TRUE(folder.IsValid());
    StderrToFile redirect(folder.In("stderr.txt"));
    {
        test_support::DiagnosticRecorder recorder;
        tools::Diagnose(DiagnosticLevel::kError, "TwJob", "dropped");
        tools::Diagnose(DiagnosticLevel::kInfo, "twrc", "usage");
        // Holds only looks, so the same line is still there for Take, which empties the recorder.
        EXPECT_TRUE(recorder.Holds("TwJob: error: dropped"));
        EXPECT_EQ(recorder.Take(), (std::vector<std::string>{"TwJob: error: dropped", "twrc: info: usage"}));
        EXPECT_TRUE(recorder.Take().empty());
    }
    tools::Diagnose(DiagnosticLevel::kError, "after", "default again");
    // The file holds just the last report, which shows that the recorder kept the first two away
    // from stderr.
    EXPECT_EQ(redirect.Restore(), "after: error: default again\n");
}

TEST(Diagnostics, SetReturnsTheSinkItReplaces) {
    std::vector<std::string> first, second;
    const tools::DiagnosticSink old = tools::SetDiagnosticSink(
        [&](DiagnosticLevel, std::string_view, std::string_view text) { first.emplace_back(text); });
    // An empty function stands for the default sink, and setting it again brings the default back.
    EXPECT_FALSE(old);  // the default
    tools::DiagnosticSink replaced = tools::SetDiagnosticSink(
        [&](DiagnosticLevel, std::string_view, std::string_view text) { second.emplace_back(text); });
    ASSERT_TRUE(replaced);
    tools::Diagnose(DiagnosticLevel::kError, "c", "to the second");
    // Puts back the very sink that was handed out, so the next report lands in first.
    tools::SetDiagnosticSink(std::move(replaced));
    tools::Diagnose(DiagnosticLevel::kError, "c", "to the first");
    // The sinks refer to the local vectors, so they are removed before those vectors go.
    tools::SetDiagnosticSink(old);
    EXPECT_EQ(first, std::vector<std::string>{"to the first"});
    EXPECT_EQ(second, std::vector<std::string>{"to the second"});
}

// A sink that fails, or reports from inside itself, loses nothing and never
// lets an exception or a deadlock reach the reporter.
TEST(Diagnostics, FailingOrReportingSinkFallsBackToStderr) {
    test_support::TempFolder folder("twdiag");
    ASSERT_TRUE(folder.IsValid());
    StderrToFile redirect(folder.In("stderr.txt"));
    tools::DiagnosticSink old =
        tools::SetDiagnosticSink([](DiagnosticLevel, std::string_view, std::string_view text) {
            if (text == "throw") throw std::runtime_error("sink broke");
            // A report made inside the sink goes to stderr and not into the sink again, which
            // would otherwise answer itself without end.
            tools::Diagnose(DiagnosticLevel::kInfo, "sink", "heard " + std::string(text));
        });
    tools::Diagnose(DiagnosticLevel::kError, "c", "throw");
    tools::Diagnose(DiagnosticLevel::kError, "c", "nested");
    tools::SetDiagnosticSink(std::move(old));
    // The thrown report appears in full because the fallback writes it. The text "nested" has no
    // line of its own, since the sink accepted it.
    EXPECT_EQ(redirect.Restore(), "c: error: throw\nsink: info: heard nested\n");
}

// Reports from many threads reach the sink whole and one at a time, and
// the default sink's lines never interleave.
TEST(Diagnostics, ReportsOfManyThreadsStayWhole) {
    constexpr int kThreads = 8;
    constexpr int kEach = 200;
    // Long enough that a line broken up by another thread would show.
    const std::string text(300, 'x');
    const auto report = [&] {
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            // t is captured by value, since the loop variable changes and is gone before the
            // threads are done.
            threads.emplace_back([&, t] {
                for (int i = 0; i < kEach; ++i) {
                    tools::Diagnose(DiagnosticLevel::kWarning, "thread" + std::to_string(t), text);
                }
            });
        }
        for (auto& t : threads) t.join();
    };
    // Accepts a line only if all that follows ": warning: ", which is 11 characters, equals the
    // text. A piece of another report inside it fails the comparison.
    const auto wellFormed = [&](const std::string& line) {
        const size_t colon = line.find(": warning: ");
        return line.rfind("thread", 0) == 0 && colon != std::string::npos && line.substr(colon + 11) == text;
    };

    {
        test_support::DiagnosticRecorder recorder;
        report();
        const std::vector<std::string> lines = recorder.Take();
        // 8 threads with 200 reports each must give 1600 lines, none lost or doubled.
        ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kEach));
        for (const std::string& line : lines) ASSERT_TRUE(wellFormed(line)) << line;
    }

    test_support::TempFolder folder("twdiag");
    ASSERT_TRUE(folder.IsValid());
    StderrToFile redirect(folder.In("stderr.txt"));
    report();
    // The same load again, now through the default sink.
    std::istringstream written(redirect.Restore());
    int count = 0;
    for (std::string line; std::getline(written, line); ++count) ASSERT_TRUE(wellFormed(line)) << line;
    EXPECT_EQ(count, kThreads * kEach);
}

}  // namespace

// A level word counts only in lower case, followed by a colon, a space and at least one more
// character. Otherwise the fallback is returned and the text stays whole.
TEST(Diagnostics, TextsMayNameTheirLevelFirst) {
    struct Case {
        const char* text;
        DiagnosticLevel level;
        const char* rest;
    };
    const Case cases[] = {
        {"warning: the folder is open", DiagnosticLevel::kWarning, "the folder is open"},
        {"error: 1 record", DiagnosticLevel::kError, "1 record"},
        {"info: stopped", DiagnosticLevel::kInfo, "stopped"},
        {"the folder is open", DiagnosticLevel::kInfo, "the folder is open"},  // no prefix: the fallback
        {"warning:", DiagnosticLevel::kInfo, "warning:"},                      // a prefix with nothing after it
        {"warning: ", DiagnosticLevel::kInfo, "warning: "},
        {"warnings: many", DiagnosticLevel::kInfo, "warnings: many"},
        {"Warning: case counts", DiagnosticLevel::kInfo, "Warning: case counts"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string_view text = c.text;
        // The view is both input and output: a recognised prefix is cut from its front. In the
        // "info: stopped" row the level equals the fallback, so only the shortened text shows that
        // the prefix was read.
        EXPECT_EQ(TakeDiagnosticLevel(text, DiagnosticLevel::kInfo), c.level);
        EXPECT_EQ(text, c.rest);
    }
}
