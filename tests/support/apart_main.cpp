// The main of a program that holds several test files each of which runs in
// a process of its own (tw_test_dir's APART files): TW_TEST_FILE=Name_test
// in the environment narrows the cases GoogleTest's filter chooses to those
// of the file Name_test.cpp, so each file's whole run, listing and cases are
// what its own program's were; the processes a case starts inherit it.
// Without it every case of the program is there.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// GoogleTest's own pattern: '*' any text, '?' one character.
bool Matches(std::string_view pattern, std::string_view text) {
    if (pattern.empty()) return text.empty();
    if (pattern.front() == '*') {
        for (size_t skip = 0; skip <= text.size(); ++skip) {
            if (Matches(pattern.substr(1), text.substr(skip))) return true;
        }
        return false;
    }
    return !text.empty() && (pattern.front() == '?' || pattern.front() == text.front()) &&
           Matches(pattern.substr(1), text.substr(1));
}

bool MatchesAny(std::string_view patterns, std::string_view text) {
    while (true) {
        const size_t end = patterns.find(':');
        if (Matches(patterns.substr(0, end), text)) return true;
        if (end == std::string_view::npos) return false;
        patterns.remove_prefix(end + 1);
    }
}

// Whether GoogleTest's filter "POSITIVE[-NEGATIVE]" chooses the case.
bool Chosen(std::string_view filter, std::string_view name) {
    const size_t dash = filter.find('-');
    std::string_view positive = filter.substr(0, dash);
    if (positive.empty()) positive = "*";
    if (!MatchesAny(positive, name)) return false;
    return dash == std::string_view::npos || !MatchesAny(filter.substr(dash + 1), name);
}

bool OfFile(const char* path, std::string_view file) {
    const std::string_view text(path == nullptr ? "" : path);
    return text.size() >= file.size() && text.substr(text.size() - file.size()) == file &&
           (text.size() == file.size() || text[text.size() - file.size() - 1] == '/');
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const char* const only = std::getenv("TW_TEST_FILE");
    if (only != nullptr && *only != '\0') {
        const std::string file = std::string(only) + ".cpp";
        const std::string filter = GTEST_FLAG_GET(filter);
        std::string names;
        int ofFile = 0;
        const ::testing::UnitTest& tests = *::testing::UnitTest::GetInstance();
        for (int s = 0; s < tests.total_test_suite_count(); ++s) {
            const ::testing::TestSuite& suite = *tests.GetTestSuite(s);
            for (int t = 0; t < suite.total_test_count(); ++t) {
                const ::testing::TestInfo& test = *suite.GetTestInfo(t);
                if (!OfFile(test.file(), file)) continue;
                ++ofFile;
                const std::string name = std::string(suite.name()) + "." + test.name();
                if (Chosen(filter, name)) names += (names.empty() ? "" : ":") + name;
            }
        }
        // A misspelt name would otherwise pass with nothing run.
        if (ofFile == 0) {
            std::fprintf(stderr, "the program holds no case of %s\n", file.c_str());
            return 1;
        }
        GTEST_FLAG_SET(filter, names.empty() ? std::string("-*") : names);
    }
    return RUN_ALL_TESTS();
}
