// The command-line reader every program's main uses: options in the single-
// dash style of the programs and with two dashes, values after a blank or
// "=", operands, and the exits for --help, --version and a usage error.
#include "platform/tools/program_arguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

using tools::ProgramArguments;

// The description is built once, on the first call, and then shared by const reference. Names are
// declared with one dash here, yet the tests type them with one or two and look them up with none.
// The port option has no long name, only the letter p, and is looked up by that letter.
const tools::ProgramDescription& Server() {
    static const tools::ProgramDescription d = [] {
        tools::ProgramDescription server("srv", "a test server");
        server.usage = {"-p PORT [-adduser LOGIN [-admin]]"};
        server.options = {{"", 'p', "PORT", "the port"},
                          {"-adduser", 0, "LOGIN", "adds a user"},
                          {"-admin", 0, {}, "as an administrator"}};
        // One operand is accepted, so the words "a", "b" already fail as too many.
        server.maxOperands = 1;
        return server;
    }();
    return d;
}

struct Parsed {
    std::optional<ProgramArguments> arguments;
    // Starts at a value no test expects, so a parse that never sets the code is noticed.
    int code = -1;
    std::string out;
    std::vector<std::string> errors;
};

// Runs the parser as a main would and gathers all it leaves behind: the arguments, the exit code,
// standard output and the recorded diagnostics.
Parsed Parse(const tools::ProgramDescription& d, std::vector<std::string> words) {
    // The program name takes the place of argv[0]. It must go in before the pointers are taken,
    // because inserting moves the strings and would leave earlier c_str() results dangling.
    words.insert(words.begin(), "srv");
    std::vector<const char*> argv;
    for (const std::string& w : words) argv.push_back(w.c_str());
    // As in main, a null pointer follows the last word and is not part of the count passed on.
    argv.push_back(nullptr);
    test_support::DiagnosticRecorder recorder;
    Parsed p;
    testing::internal::CaptureStdout();
    // words and argv end with this function while the tests read the result later, so the result
    // must not refer to their memory.
    p.arguments = ProgramArguments::Parse(d, static_cast<int>(words.size()), argv.data(), p.code);
    p.out = testing::internal::GetCapturedStdout();
    p.errors = recorder.Take();
    return p;
}

TEST(ProgramArgumentsTest, ReadsOptionsValuesAndOperandsInEitherStyle) {
    struct Case {
        std::vector<std::string> words;
        std::string port, login;
        bool admin;
        std::vector<std::string> operands;
    };
    // In turn: a value after a blank, a value joined to its letter, two dashes with "=", an
    // operand ahead of the options, and "--", after which "-admin" is an operand although it names
    // an option.
    const Case cases[] = {
        {{"-p", "7117"}, "7117", "", false, {}},
        {{"-p7117", "-adduser", "ann", "-admin"}, "7117", "ann", true, {}},
        {{"--adduser=ann", "--admin", "-p", "1"}, "1", "ann", true, {}},
        {{"extra", "-adduser", "bob"}, "", "bob", false, {"extra"}},
        {{"-p", "1", "--", "-admin"}, "1", "", false, {"-admin"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words.front());
        const Parsed p = Parse(Server(), c.words);
        ASSERT_TRUE(p.arguments.has_value()) << (p.errors.empty() ? "" : p.errors.front());
        EXPECT_EQ(p.code, 0);
        // An option that was not given reads as "" here, which is how the table marks its absence.
        EXPECT_EQ(p.arguments->Get("p").value_or(""), c.port);
        EXPECT_EQ(p.arguments->Get("adduser").value_or(""), c.login);
        EXPECT_EQ(p.arguments->Has("admin"), c.admin);
        EXPECT_EQ(p.arguments->Operands(), c.operands);
        EXPECT_TRUE(p.out.empty());
    }
}

TEST(ProgramArgumentsTest, AWrongCommandLineIsOneLineAndExitCodeTwo) {
    struct Case {
        std::vector<std::string> words;
        std::string line;
    };
    const Case cases[] = {
        {{"--bogus"}, "srv: error: unknown option --bogus; try srv --help"},
        {{"-x"}, "srv: error: unknown option -x; try srv --help"},
        // No abbreviation: "-add" is no short "-adduser".
        {{"-add", "ann"}, "srv: error: unknown option -add; try srv --help"},
        {{"-p"}, "srv: error: -p needs a value; try srv --help"},
        {{"-adduser"}, "srv: error: -adduser needs a value; try srv --help"},
        {{"-adduser="}, "srv: error: -adduser needs a value that is not empty; try srv --help"},
        {{"-p", "1", "-p", "2"}, "srv: error: -p is given twice; try srv --help"},
        {{"a", "b"}, "srv: error: too many arguments; try srv --help"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const Parsed p = Parse(Server(), c.words);
        EXPECT_FALSE(p.arguments.has_value());
        EXPECT_EQ(p.code, tools::kExitUsage);
        // Comparing the whole list also proves that nothing beyond this one line was reported.
        EXPECT_EQ(p.errors, std::vector<std::string>{c.line});
        EXPECT_TRUE(p.out.empty());
    }
}

TEST(ProgramArgumentsTest, HelpAndVersionGoToStandardOutputAndEndWithZero) {
    for (const char* word : {"--help", "-h", "-help"}) {
        // Help wins although a valid option precedes it and an operand follows. The result is
        // empty while the code is 0, so a caller must test for arguments and not for a nonzero
        // code.
        const Parsed p = Parse(Server(), {"-p", "1", word, "operand"});
        EXPECT_FALSE(p.arguments.has_value());
        EXPECT_EQ(p.code, 0);
        EXPECT_TRUE(p.errors.empty());
        // The descriptions line up two blanks after the longest left side, "-adduser LOGIN". The
        // last two options are not in the description; the parser adds them.
        EXPECT_EQ(p.out,
                  "srv: a test server\n"
                  "usage: srv -p PORT [-adduser LOGIN [-admin]]\n"
                  "options:\n"
                  "  -p PORT         the port\n"
                  "  -adduser LOGIN  adds a user\n"
                  "  -admin          as an administrator\n"
                  "  -h, --help      show this text and end\n"
                  "  --version       show the program's name and version and end\n");
    }
    const Parsed p = Parse(Server(), {"--version"});
    EXPECT_EQ(p.code, 0);
    EXPECT_EQ(p.out, "srv (" + tools::GetProjectVersion() + ")\n");
    EXPECT_EQ(tools::GetProjectVersion(), std::string("Tidewell ") + TW_TEST_PROJECT_VERSION);
}

TEST(ProgramArgumentsTest, OptionsFirstLeavesDashedOperandsAlone) {
    tools::ProgramDescription d("srv", "s");
    d.usage = {"set NAME VALUE"};
    d.options = {{"--quiet", 'q', {}, "q"}};
    d.minOperands = 2;
    d.maxOperands = 3;
    // Option reading ends at the first operand, "set". Without this, "-5" would be taken for an
    // option and refused as unknown.
    d.optionsFirst = true;
    const Parsed p = Parse(d, {"-q", "set", "x", "-5"});
    ASSERT_TRUE(p.arguments.has_value());
    EXPECT_TRUE(p.arguments->Has("quiet"));
    EXPECT_EQ(p.arguments->Operands(), (std::vector<std::string>{"set", "x", "-5"}));
    EXPECT_EQ(Parse(d, {"set"}).errors, std::vector<std::string>{"srv: error: too few arguments; try srv --help"});
}

}  // namespace
