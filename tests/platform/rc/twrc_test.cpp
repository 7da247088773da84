// Runs the built resource compiler (beside this test in the build's bin
// folder) on sources written to a temporary folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <span>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/tools/resource_body.h"
#include "platform/tools/resource_manager.h"
#include "tests/support/test_support.h"

// POSIX leaves it to the program to declare this. The compiler is started with the test's own
// environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// The exit code stays -1 when the compiler could not be started or was ended by a signal, so it
// can't be taken for one of the codes 0, 1 and 2 that the tests expect.
struct Result {
    int exitCode = -1;
    std::string errors;  // what twrc printed on stderr
};

// Gives each test a temporary folder and runs the compiler there as a separate process. A test
// writes its inputs with Source, passes their paths to Compile, then checks the exit code and
// messages, or opens Out() through the resource manager. The tests expect exit code 0 for success,
// 1 for faults in the sources and 2 for wrong usage or an output that can't be written.
class Twrc : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so nothing is written when there is
    // no folder.
    void SetUp() override { ASSERT_TRUE(folder_.IsValid()); }

    std::string Source(const std::string& name, const std::string& text) {
        const std::string path = dir_ + "/" + name;
        // Binary mode keeps line ends and odd bytes as the test gives them. The temporary stream
        // closes at the end of the statement, so the file is complete before the compiler starts.
        // Writing the same name again replaces the former text, which the loops over cases rely
        // on.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    std::string Out() const { return dir_ + "/out.res"; }

    Result Compile(const std::vector<std::string>& args) {
        // The link leads to the running test program, so the compiler is found beside it whatever
        // the working directory is.
        const std::string program = (fs::read_symlink("/proc/self/exe").parent_path() / "twrc").string();
        const std::string errFile = dir_ + "/stderr.txt";
        std::vector<std::string> all = {program};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        // The pointers lead into the strings of all, so they are taken only once that vector has
        // its final size; growing it later could move the strings.
        for (auto& a : all) argv.push_back(a.data());
        // posix_spawn finds the end of the arguments by this null pointer.
        argv.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Opens the file as descriptor 2 in the child only; the test's own stderr is untouched.
        // O_TRUNC drops the messages of an earlier run in the same test.
        posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid = 0;
        Result run;
        // The result is the error number itself, with 0 for success; errno is not the place to
        // look. The program is given by its full path, and PATH is not searched.
        const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
        // The actions are needed only for the call above, so they are released before the result
        // is looked at, on both ways out.
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) {
            ADD_FAILURE() << "cannot start " << program;
            return run;
        }
        int status = 0;
        // A signal can interrupt the wait before the child has ended; only that case is tried
        // again.
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        // The exit status has a meaning only after a normal exit. A crash becomes -1 and so fails
        // every check for a certain code.
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::ostringstream text;
        // Read after the child has ended, so all its messages are there. An empty file sets the
        // fail bit of text, but str() still gives the empty string.
        text << std::ifstream(errFile).rdbuf();
        run.errors = text.str();
        return run;
    }

    // Has to stay declared before dir_, which is initialized from it; members are initialized in
    // the order of their declaration.
    test_support::TempFolder folder_{"twrc"};
    const std::string dir_ = folder_.Text();
};

TEST_F(Twrc, CompilesSourcesIntoAFileTheManagerReads) {
    // Besides plain records this covers a hex id (0x4B2 is 1202), two texts joined into one, a
    // CRLF line end, tabs and blanks between words, a '#' inside a text, the highest id, and a
    // last line without a line end.
    const std::string a = Source("a.txt",
                                 "# leading comment\n"
                                 "\n"
                                 "string 1200 \"Schedule notification\"   # trailing comment\n"
                                 "string 0x4B2 \"Add to \" \"my calendar\"\r\n"
                                 "  string\t7 \"Quote \\\" backslash \\\\ tab \\t nl \\n\"\n"
                                 "string 8 \"\\xC3\\xA9t\\u00E9 \\u20AC # not a comment\"\n"
                                 "string 65535 \"\"");
    const std::string b = Source("b.txt", "string 9 \"from b\"\n");
    const Result run = Compile({"-o", Out(), a, b});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.errors, "");

    std::string error;
    auto m = tools::ResourceManager::Open(Out(), 0, &error);
    ASSERT_NE(m, nullptr) << error;
    // Five records from a.txt and one from b.txt: all sources go into a single output.
    EXPECT_EQ(m->GetCount(), 6u);
    EXPECT_EQ(m->LoadString(1200), "Schedule notification");
    EXPECT_EQ(m->LoadString(1202), "Add to my calendar");
    EXPECT_EQ(m->LoadString(7), "Quote \" backslash \\ tab \t nl \n");
    EXPECT_EQ(m->LoadString(8), "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC # not a comment");
    EXPECT_TRUE(m->IsAvailable(tools::kResourceTypeString, 65535));
    EXPECT_EQ(m->LoadString(9), "from b");
}

TEST_F(Twrc, FaultsAreReportedWithFileAndLine) {
    const struct {
        const char* source;  // the fault is on line 2
        const char* message;
    } kCases[] = {
        {"widget 5 \"x\"", "unknown record type 'widget' (known: string, image, pairs, codes, menu, toolbox, pairlist, codelist, form, strings)"},
        {"String 5 \"x\"", "unknown record type 'String'"},
        {"string \"x\"", "expected the record id after 'string', found a text"},
        {"string", "expected the record id after 'string', found the end of the line"},
        {"string 0 \"x\"", "record id 0 is outside 1 to 65535"},
        {"string 65536 \"x\"", "record id 65536 is outside 1 to 65535"},
        {"string 99999999999999999999 \"x\"", "outside 1 to 65535"},
        {"string 12ab \"x\"", "malformed number '12ab'"},
        {"string 5", "expected a text after the record id"},
        {"string 5 six", "expected a text, found 'six'"},
        {"string 5 \"x\" 6", "expected a text, found the number 6"},
        {"string 5 \"x\" {", "expected a text, found '{'"},
        {"string 5 \"open", "unterminated text"},
        {"string 5 \"a\\qb\"", "unknown escape \\q"},
        {"string 5 \"\\x4\"", "\\x needs 2 hex digits"},
        {"string 5 \"\\u12\"", "\\u needs 4 hex digits"},
        {"string 5 \"\\uD800\"", "surrogate"},
        {"string 5 \"\\xC3\"", "not well-formed UTF-8"},
        {"string 5 \"\xC3(\"", "not well-formed UTF-8"},
        {"string 5 \"a\\x00b\"", "holds a NUL"},
        {"string 5 \"a\x01" "b\"", "control character"},
        {"string 5 \"x\" ; ", "unexpected character ';'"},
        {"\xC3\xA9", "unexpected character 0xC3"},
        {"\"lone text\"", "expected a record keyword, found a text"},
        {"string 1 \"again\"", "string 1 is already defined at "},
    };
    for (const auto& c : kCases) {
        // The faulty line is placed between two good ones, so the checks below can tell whether
        // the compiler blames the right line and picks up again on the next.
        const std::string path =
            Source("bad.txt", std::string("string 1 \"fine\"\n") + c.source + "\nstring 3 \"fine\"\n");
        const Result run = Compile({"-o", Out(), path});
        EXPECT_EQ(run.exitCode, 1) << c.source;
        EXPECT_NE(run.errors.find(path + ":2: error: "), std::string::npos) << c.source << "\n" << run.errors;
        EXPECT_NE(run.errors.find(c.message), std::string::npos) << c.source << "\n" << run.errors;
        // One fault, one message: the rest of the line and the good lines raise nothing.
        EXPECT_EQ(run.errors.find("error:"), run.errors.rfind("error:")) << run.errors;
        EXPECT_EQ(run.errors.find(":1:"), std::string::npos) << run.errors;
        EXPECT_EQ(run.errors.find(":3:"), std::string::npos) << run.errors;
        // All rows share one output path, and a single fault must be enough to keep the file from
        // being written.
        EXPECT_FALSE(fs::exists(Out())) << c.source;
    }
}

// A 2 x 1 PNG: signature, IHDR, IDAT, IEND.
const char kPngHex[] =
    "89504e470d0a1a0a0000000d49484452000000020000000108020000007b40e8dd0000000f49444154789c63f8cfc0c0f09f0100"
    "07ff01ff017f89a70000000049454e44ae426082";

std::string Bytes(const char* hex) {
    std::string out;
    // Two digits make one byte, so "89" gives 0x89. The first digit is tested before the second,
    // which keeps the loop from reading past the ending NUL; an odd last digit is dropped.
    for (size_t i = 0; hex[i] != 0 && hex[i + 1] != 0; i += 2) {
        out += static_cast<char>(std::stoi(std::string(hex + i, 2), nullptr, 16));
    }
    return out;
}

TEST_F(Twrc, ImageRecordHoldsThePngBesideTheSource) {
    const std::string png = Bytes(kPngHex);
    Source("dot.png", png);
    // The image is named without a folder, and it lies in the temporary folder, so the name has to
    // be resolved from the source file's place. The record must then hold the PNG file byte for
    // byte.
    const std::string path = Source("images.txt", "image 263 \"dot.png\"\n");
    const Result run = Compile({"-o", Out(), path});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    auto m = tools::ResourceManager::Open(Out(), 0);
    ASSERT_NE(m, nullptr);
    const auto body = m->Find(tools::kResourceTypeImage, 263);
    ASSERT_TRUE(body.has_value());
    EXPECT_EQ(std::string(body->begin(), body->end()), png);
}

TEST_F(Twrc, BrokenImagesAreRefusedWithFileAndLine) {
    const std::string png = Bytes(kPngHex);
    std::string badCrc = png;
    // The signature takes 8 bytes, the chunk's length and type 8 more and the IHDR data 13, which
    // makes 29 the index of the first CRC byte. Flipping one bit there leaves the image data
    // intact.
    badCrc[29] ^= 1;  // inside the IHDR CRC
    // Forty bytes end within the header of the IDAT chunk. Taking off the last 12 removes exactly
    // the IEND chunk, so that file ends cleanly between two chunks and must still count as cut
    // short.
    const struct {
        std::string bytes;  // written to img.png; empty writes none
        const char* message;
    } kCases[] = {
        {"", "cannot open image 'img.png'"},
        {"GIF89a", "not a PNG file"},
        {png.substr(0, 40), "cut short"},
        {png.substr(0, png.size() - 12), "cut short"},
        {badCrc, "wrong CRC"},
        {png + "x", "bytes after the PNG file's end"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.message);
        // The rows share one file name, so the image of the row before has to go; the row without
        // bytes needs the file to be absent. Removing a file that does not exist is no error here.
        fs::remove(dir_ + "/img.png");
        if (!c.bytes.empty()) Source("img.png", c.bytes);
        const std::string path = Source("bad.txt", "string 1 \"fine\"\nimage 2 \"img.png\"\n");
        const Result run = Compile({"-o", Out(), path});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.errors.find(path + ":2: error: "), std::string::npos) << run.errors;
        EXPECT_NE(run.errors.find(c.message), std::string::npos) << run.errors;
    }
    // A number in the place of the file name is refused by the record's syntax, before any image
    // matters.
    const std::string path = Source("noname.txt", "image 2 5\n");
    EXPECT_NE(Compile({"-o", Out(), path}).errors.find(path + ":1: error: expected the PNG file's name"),
              std::string::npos);
}

// Reads a compiled table record back the way the tables do: flags, count,
// then entries, each as "type:" and its texts and numbers.
std::string DumpEntries(std::span<const uint8_t> body) {
    // The flags that open each entry say which parts follow, and the parts lie in the order of
    // their bits, so they must be read in that order. In general 1 and 2 are texts, 4 a counted
    // list of texts, 8 a counted list of numbers and 16 a counted list of images.
    tools::ResourceBodyReader in(body);
    uint16_t flags = 0, count = 0;
    std::string out;
    if (!in.Get16(flags) || !in.Get16(count)) return "damaged";
    out = std::to_string(flags) + " " + std::to_string(count);
    for (uint16_t i = 0; i < count; ++i) {
        uint16_t type = 0;
        std::span<const uint8_t> entry;
        if (!in.GetEntry(type, entry)) return out + " damaged";
        out += " | " + std::to_string(type) + ":";
        // Each entry gets a reader of its own, so a wrong count inside it can't run on into the
        // next entry.
        tools::ResourceBodyReader e(entry);
        uint16_t f = 0;
        if (!e.Get16(f)) return out + " damaged";
        out += std::to_string(f);
        std::string text;
        uint16_t n = 0;
        // For this type bit 2 stands for a number, the code, and not for a second text.
        if (type == tools::kResourceTypeCodeListItem) {
            if ((f & 1) != 0 && e.GetString(text)) out += " " + text;
            if ((f & 2) != 0 && e.Get16(n)) out += " " + std::to_string(n);
            continue;
        }
        if (type == tools::kResourceTypePair || type == tools::kResourceTypePairListItem) {
            for (int bit : {1, 2}) {
                // The blank is added even for an empty text, which is why an expected dump can end
                // in one.
                if ((f & bit) != 0 && e.GetString(text)) out += " " + text;
            }
            continue;
        }
        for (int bit : {1, 2}) {
            if ((f & bit) != 0 && e.GetString(text)) out += " " + text;
        }
        if ((f & 4) != 0 && e.Get16(n)) {
            for (uint16_t k = 0; k < n && e.GetString(text); ++k) out += " " + text;
        }
        if ((f & 8) != 0 && e.Get16(n)) {
            for (uint16_t k = 0, v = 0; k < n && e.Get16(v); ++k) out += " " + std::to_string(v);
        }
        if ((f & 16) != 0 && e.Get16(n)) {
            for (uint16_t k = 0; k < n; ++k) {
                uint16_t imageType = 0, id = 0;
                std::span<const uint8_t> image;
                // Each image is itself an entry with a type, and its body starts with the id of
                // the image record; it is written as "img258/7" for type 258 and id 7.
                if (!e.GetEntry(imageType, image)) return out + " damaged";
                tools::ResourceBodyReader r(image);
                if (r.Get16(id)) out += " img" + std::to_string(imageType) + "/" + std::to_string(id);
            }
        }
        // Failed tells of a read past the entry's end, Left of bytes that the flags did not
        // account for. Either one marks the entry as damaged.
        if (e.Failed() || e.Left() != 0) return out + " damaged";
    }
    return in.Left() == 0 ? out : out + " trailing";
}

TEST_F(Twrc, TablesCompileIntoEntriesTheTablesRead) {
    Source("dot.png", Bytes(kPngHex));
    const std::string path = Source("tables.txt",
                                    "image 7 \"dot.png\"\n"
                                    "pairs 318 {\n"
                                    "    \"TwEvent\" = \"Event\"   # comment\n"
                                    "\n"
                                    "    \"TwTask\" = \"\"\n"
                                    "}\n"
                                    "codes 300 {\n"
                                    "    table \"ParticipantState\" { 1 = \"Needs action\"  2 = \"Accepted\" }\n"
                                    "    table \"State\" class \"TwParticipant\" {\n"
                                    "        1 = \"Needs action\" image 7\n"
                                    "        0x10 = \"Odd\" image 7\n"
                                    "    }\n"
                                    "}\n"
                                    "pairs 319 { }\n");
    const Result run = Compile({"-o", Out(), path});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    auto m = tools::ResourceManager::Open(Out(), 0);
    ASSERT_NE(m, nullptr);
    const auto pairs = m->Find(tools::kResourceTypePairTable, 318);
    ASSERT_TRUE(pairs.has_value());
    // Both pairs have flags 3, as an empty second text is still stored; it shows here as the blank
    // at the end.
    EXPECT_EQ(DumpEntries(*pairs), "1 2 | 508:3 TwEvent Event | 508:3 TwTask ");
    const auto codes = m->Find(tools::kResourceTypeCodeTableSet, 300);
    ASSERT_TRUE(codes.has_value());
    // Flags 13 are 1 + 4 + 8: a property, names and codes, with neither class nor images. Flags 31
    // add the class (2) and the images (16). All names come first, then all codes, then all
    // images, so the parts of one row belong together by position. The 0x10 of the source is the
    // 16 in the dump.
    EXPECT_EQ(DumpEntries(*codes),
              "1 2 | 501:13 ParticipantState Needs action Accepted 1 2"
              " | 501:31 State TwParticipant Needs action Odd 1 16 img258/7 img258/7");
    // A pair table may be empty; the later fault test shows that a table inside a codes record may
    // not.
    EXPECT_EQ(DumpEntries(*m->Find(tools::kResourceTypePairTable, 319)), "1 0");
}

TEST_F(Twrc, FilterListsCompileIntoNestedItems) {
    // The code list uses "equal to" twice, which is allowed there; a pair list refuses a repeated
    // first text, as the last fault row below shows.
    const std::string path = Source("lists.txt",
                                    "pairlist 320 { \"Title\" = \"Title\"  \"Start\" = \"StartDate\" }\n"
                                    "codelist 320 {\n"
                                    "    \"equal to\" = 2\n"
                                    "    \"not equal to\" = 0x4002\n"
                                    "    \"equal to\" = 3\n"
                                    "}\n"
                                    "codelist 401 { }\n");
    const Result run = Compile({"-o", Out(), path});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    auto m = tools::ResourceManager::Open(Out(), 0);
    ASSERT_NE(m, nullptr);
    // Keyed by type and id: one id names both.
    EXPECT_EQ(DumpEntries(*m->Find(tools::kResourceTypePairList, 320)), "1 2 | 504:3 Title Title | 504:3 Start StartDate");
    // The entries keep the order of the source, and 0x4002 is 16386 in decimal.
    EXPECT_EQ(DumpEntries(*m->Find(tools::kResourceTypeCodeList, 320)),
              "1 3 | 506:3 equal to 2 | 506:3 not equal to 16386 | 506:3 equal to 3");
    EXPECT_EQ(DumpEntries(*m->Find(tools::kResourceTypeCodeList, 401)), "1 0");

    // These sources are single lines, so only the message is checked, not the place.
    const struct {
        const char* source;
        const char* message;
    } kFaults[] = {
        {"codelist 5 { \"a\" = 70000 }", "code 70000 is outside 0 to 65535"},
        {"codelist 5 { \"a\" = \"b\" }", "expected a code, found a text"},
        {"codelist 5 { 1 = 2 }", "expected a code list text or '}', found the number 1"},
        {"pairlist 5 { \"a\" = \"b\"  \"a\" = \"c\" }", "the pair \"a\" is already in this table"},
    };
    for (const auto& c : kFaults) {
        SCOPED_TRACE(c.source);
        const Result bad = Compile({"-o", Out(), Source("bad.txt", c.source)});
        EXPECT_EQ(bad.exitCode, 1);
        EXPECT_NE(bad.errors.find(c.message), std::string::npos) << bad.errors;
    }
}

TEST_F(Twrc, TableFaultsAreReportedOnceWithTheirLine) {
    // The sources spread over lines to show which line is blamed: the one with the wrong word or
    // value, and for a table without codes or with images for only some of them, the line that
    // starts the table. An id missing after 'image' is reported on the line of that word, although
    // the next word is on the line below.
    const struct {
        const char* source;  // the fault is on line 3
        const char* message;
    } kCases[] = {
        {"pairs 5 {\n\n\"a\" \"b\"\n}", "expected '=' after a pair's first text, found a text"},
        {"pairs 5 {\n\"a\" = \"b\"\n\"a\" = \"c\"\n}", "the pair \"a\" is already in this table"},
        {"pairs 5 {\n\n7 = \"b\"\n}", "expected a pair's first text or '}', found the number 7"},
        {"pairs 5 {\n\n\"a\" = \"\\x00\"\n}", "holds a NUL"},
        {"codes 5 {\n\nrow \"x\" { 1 = \"a\" }\n}", "expected 'table' or '}', found 'row'"},
        {"codes 5 {\n\ntable \"\" { 1 = \"a\" }\n}", "the table's property pattern is empty"},
        {"codes 5 {\ntable \"x\" {\n70000 = \"a\"\n}\n}", "code 70000 is outside 0 to 65535"},
        {"codes 5 {\ntable \"x\" {\n1 \"a\"\n}\n}", "expected '=' after the code, found a text"},
        {"codes 5 {\ntable \"x\" {\n1 = \"\"\n}\n}", "the code's name is empty"},
        {"codes 5 {\ntable \"x\" { 1 = \"a\"\n1 = \"b\"\n}\n}", "code 1 is already in this table"},
        {"codes 5 {\ntable \"x\" {\n1 = \"a\" image\n}\n}", "expected an image id (1 to 65535) after 'image'"},
        {"codes 5 {\ntable \"x\" {\n1 = \"a\" , \n}\n}", "unexpected ',' after the code's name"},
        {"codes 5 {\n\ntable \"x\" class { 1 = \"a\" }\n}", "expected the table's class name, found '{'"},
        {"codes 5 {\n\ntable \"x\" { }\n}", "the table \"x\" names no codes"},
        {"codes 5 {\n\ntable \"x\" { 1 = \"a\" image 9 2 = \"b\" }\n}", "gives images to some codes only"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.source);
        const std::string path = Source("bad.txt", std::string("image 9 \"dot.png\"\n") + c.source +
                                                       "\nstring 3 \"after\"\n");
        Source("dot.png", Bytes(kPngHex));
        const Result run = Compile({"-o", Out(), path});
        EXPECT_EQ(run.exitCode, 1);
        // Line 1 is the image; the fault's line counts from there.
        EXPECT_NE(run.errors.find(path + ":4: error: "), std::string::npos) << run.errors;
        EXPECT_NE(run.errors.find(c.message), std::string::npos) << run.errors;
        // A fault inside a block must not set off further errors from the rest of the block, its
        // closing braces or the string after it.
        EXPECT_EQ(run.errors.find("error:"), run.errors.rfind("error:")) << run.errors;
    }

    const std::string path = Source("noimage.txt", "codes 5 {\n table \"x\" {\n 1 = \"a\" image 12\n }\n}\n");
    const Result run = Compile({"-o", Out(), path});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.errors.find(path + ":3: image 12 is not defined"), std::string::npos) << run.errors;
}

TEST_F(Twrc, TooLongTextIsRefused) {
    // Neither text is too long alone. Joined they have 65,536 bytes, one more than allowed, so the
    // limit must be applied to the joined text.
    const std::string path = Source("long.txt", "string 1 \"" + std::string(65535, 'x') + "\" \"y\"\n");
    const Result run = Compile({"-o", Out(), path});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.errors.find(path + ":1: error: text longer than 65,535 bytes"), std::string::npos)
        << run.errors;
}

TEST_F(Twrc, DuplicateAcrossFilesNamesBothPlaces) {
    const std::string a = Source("a.txt", "# a\nstring 40 \"first\"\n");
    const std::string b = Source("b.txt", "\n\n\nstring 40 \"second\"\n");
    const Result run = Compile({"-o", Out(), a, b});
    EXPECT_EQ(run.exitCode, 1);
    // The fault belongs to the later definition in the order of the arguments, and the message
    // names the earlier one. The comment and the blank lines put the two on different lines, so
    // mixed up places would show.
    const std::string expected = b + ":4: error: string 40 is already defined at " + a + ":2";
    EXPECT_NE(run.errors.find(expected), std::string::npos)
        << run.errors;
}

TEST_F(Twrc, EveryFaultIsReportedAndAFormerOutputIsKept) {
    // Stands in for the output of an earlier successful run.
    std::ofstream(Out()) << "former";
    const std::string path =
        Source("many.txt", "bogus 1\nstring 2 \"ok\"\nstring 0 \"x\"\nstring 4 \"\\z\"\n");
    const Result run = Compile({"-o", Out(), path});
    EXPECT_EQ(run.exitCode, 1);
    for (const char* line : {":1: error:", ":3: error:", ":4: error:"}) {
        EXPECT_NE(run.errors.find(path + line), std::string::npos) << line << "\n" << run.errors;
    }
    EXPECT_EQ(run.errors.find(path + ":2:"), std::string::npos) << run.errors;
    std::string kept;
    std::ifstream(Out()) >> kept;
    // Compilation with faults must leave the old file as it was, neither emptied nor removed.
    EXPECT_EQ(kept, "former");
}

TEST_F(Twrc, UsageAndInputErrors) {
    // In turn: no arguments at all, an output without a source, a source without an output, and an
    // unknown option.
    EXPECT_EQ(Compile({}).exitCode, 2);
    EXPECT_EQ(Compile({"-o", Out()}).exitCode, 2);
    EXPECT_EQ(Compile({Source("a.txt", "")}).exitCode, 2);
    EXPECT_EQ(Compile({"-x", "-o", Out(), Source("a.txt", "")}).exitCode, 2);

    // A source that can't be opened counts as a fault of the input, with code 1, and its message
    // has no line number.
    const Result missing = Compile({"-o", Out(), dir_ + "/none.txt"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.errors.find(dir_ + "/none.txt: error: cannot open"), std::string::npos)
        << missing.errors;

    // The source is good here, so the code 2 can only come from the output path, whose folder does
    // not exist.
    const Result noFolder = Compile({"-o", dir_ + "/no/such/out.res", Source("a.txt", "string 1 \"a\"")});
    EXPECT_EQ(noFolder.exitCode, 2);
    EXPECT_NE(noFolder.errors.find("no/such/out.res"), std::string::npos) << noFolder.errors;
}

}  // namespace
