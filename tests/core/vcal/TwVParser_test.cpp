/*
 * Feeds vCard and vCalendar text to the parser and compares the objects it returns, as the printer
 * shows them, with expected dumps. Small texts are built in place and larger ones come from
 * fixtures; one helper collects the dump, the error messages, the list of problems and the counts
 * of skipped lines and objects from a single parse. The tests hold the parser to a lenient course:
 * a bad line or object is dropped and reported, and what follows it is still read. Other tests
 * cover the hooks, file positions, character sets and the texts of reports.
 */
#include "core/vcal/TwVParser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/vcal/TwVCObjects.h"
#include "core/vcal/TwVPrinter.h"
#include "vcal_fixture.h"

namespace {

// All that one parse gives back, copied out so that it outlives the parser.
struct Parsed {
    std::string dump;  // every object as the printer shows it; empty when none
    // What the error handler was called with, in order; kept apart from problems, which the parser
    // collects itself.
    std::vector<std::string> messages;
    std::vector<TwVParser::Problem> problems;
    uint32_t skippedLines = 0;
    uint32_t skippedObjects = 0;
};

Parsed Parse(const std::string& text) {
    Parsed out;
    TwVParser parser;
    // The handler writes to out by reference, so out must live at least as long as the parser can
    // call it.
    parser.SetErrorHandler([&](const std::string& m) { out.messages.push_back(m); });
    for (const auto& object : parser.Parse(text.data(), static_cast<uint32_t>(text.size()))) {
        out.dump += TwVPrinter::ToText(object.get());
    }
    // Problems and counts belong to the parse just done, so they are fetched after Parse has
    // returned.
    out.problems = parser.GetProblems();
    out.skippedLines = parser.GetSkippedLines();
    out.skippedObjects = parser.GetSkippedObjects();
    return out;
}

// The fixture, which must be there.
std::string File(std::string_view name) {
    std::string text = vcaltest::Fixture(name);
    // EXPECT and not ASSERT, since ASSERT can only be used in a function that returns void. A
    // caller therefore goes on with an empty text when the fixture is not found.
    EXPECT_FALSE(text.empty()) << name;
    return text;
}

std::vector<uint8_t> BytesOf(const TwVNode* node) {
    // A null node or one without bytes gives an empty vector, so a photo that was not read fails
    // the comparison and does not crash the test.
    if (node == nullptr || node->GetValueKind() != TwVValueKind::Bytes) return {};
    return std::vector<uint8_t>(node->GetBytes(), node->GetBytes() + node->GetBytesSize());
}

// Byte i has the value i modulo 256, so a lost, doubled or moved byte shows in a comparison.
std::vector<uint8_t> Counting(size_t n) {
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(i);
    return bytes;
}

std::string Card(const std::string& lines) { return "BEGIN:VCARD\r\n" + lines + "END:VCARD\r\n"; }

// 301 characters with a dot in the middle, so it reads as a group and a name of 150 characters
// each. It must stay above kCases, whose initializer uses it: objects of one source file are set
// up in the order they are defined.
const std::string kLong300 = std::string(150, 'a') + "." + std::string(150, 'b');

struct Case {
    const char* name;
    std::string text;
    std::string dump;
    // The number of calls to the error handler, not of lines skipped.
    int errors;
};

// The table is used twice, for the expected dumps and for the test that spoils input already
// passed, so a new case is covered by both. Parameters print below their property before its
// components or DATASIZE. An object cut short is dropped as a whole, while a calendar without its
// end is kept with the events that were complete; either way one error is counted.
const Case kCases[] = {
    {"empty input", "", "", 1},
    {"no object", "FN:Ann\r\n", "", 1},
    {"empty card", Card(""), "VCARD\n", 0},
    {"two cards in order", Card("FN:A\r\n") + Card("FN:B\r\n"),
     "VCARD\n    FN=\"A\"\nVCARD\n    FN=\"B\"\n", 0},
    {"bare parameters", Card("TEL;HOME;VOICE:123\r\n"), "VCARD\n    TEL=\"123\"\n        HOME\n        VOICE\n", 0},
    {"structured name", Card("N:Smith;John;;Dr\r\n"),
     "VCARD\n    N\n        F=\"Smith\"\n        G=\"John\"\n        NPRE=\"Dr\"\n", 0},
    {"values joined", Card("CATEGORIES:A;B\r\n"), "VCARD\n    CATEGORIES=\"A;B\"\n", 0},
    {"empty values join nothing", Card("CATEGORIES:;A;;B;C;\r\n"), "VCARD\n    CATEGORIES=\"A;B;C\"\n", 0},
    {"folded value", Card("NOTE: \tHello\r\n World\r\n"), "VCARD\n    NOTE=\"Hello World\"\n", 0},
    {"quoted-printable", Card("NOTE;ENCODING=QUOTED-PRINTABLE:a=3Db=\r\nc\r\n"),
     "VCARD\n    NOTE=\"a=bc\"\n        ENCODING=\"QUOTED-PRINTABLE\"\n", 0},
    {"lower-case hex decodes", Card("NOTE;QP: x=3dy=e2=80=99=4\r\n"),
     "VCARD\n    NOTE=\" x=y\xE2\x80\x99=4\"\n        QUOTED-PRINTABLE\n", 0},
    // A later card's fold removes the line break and one blank.
    {"a later card's fold", Card("VERSION:3.0\r\nEMAIL:jo.doe@exam\r\n ple.org\r\nNOTE:a\r\n\t b\r\n"),
     "VCARD\n    VERSION=\"3.0\"\n    EMAIL=\"jo.doe@example.org\"\n    NOTE=\"a b\"\n", 0},
    {"the next card folds by its own version", Card("VERSION:4.0\r\nFN:A\r\n B\r\n") + Card("FN:A\r\n B\r\n"),
     "VCARD\n    VERSION=\"4.0\"\n    FN=\"AB\"\nVCARD\n    FN=\"A B\"\n", 0},
    {"name without colon is skipped alone", Card("FOO\r\nTEL:1\r\n"), "VCARD\n    TEL=\"1\"\n", 1},
    {"grouped name", Card("A.B.TEL:1\r\n"),
     "VCARD\n    TEL=\"1\"\n        Grouping=\"B\"\n            Grouping=\"A\"\n", 0},
    {"base64 on the colon's line", Card("PHOTO;ENCODING=BASE64:QUJD\r\n\r\nFN:x\r\n"),
     "VCARD\n    PHOTO=[raw data]\n        ENCODING=\"BASE64\"\n        DATASIZE=3\n    FN=\"x\"\n", 0},
    {"bad base64 is dropped", Card("PHOTO;BASE64:QU*D\r\nQUJD\r\n\r\nFN:x\r\n"),
     "VCARD\n    PHOTO\n        BASE64\n    FN=\"x\"\n", 0},
    {"0xFF is a character", Card("FN:\xFF\r\n"), "VCARD\n    FN=\"\xFF\"\n", 0},
    {"BEGIN:X is a property", Card("BEGIN:X\r\n"), "VCARD\n    BEGIN=\"X\"\n", 0},
    {"text ends inside an item", "BEGIN:VCARD\r\nFN:Ann", "", 1},
    {"calendar with event and todo",
     "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nBEGIN:VEVENT\r\nSUMMARY:s\r\nEND:VEVENT\r\n"
     "BEGIN:VTODO\r\nEND:VTODO\r\nEND:VCALENDAR\r\n",
     "VCALENDAR\n    VERSION=\"1.0\"\n    VEVENT\n        SUMMARY=\"s\"\n    VTODO\n", 0},
    {"card inside a calendar is passed over",
     "BEGIN:VCALENDAR\r\nBEGIN:VCARD\r\nEND:VCARD\r\nX:1\r\nEND:VCALENDAR\r\n", "VCALENDAR\n    X=\"1\"\n", 1},
    {"long qualified name refused", Card(kLong300 + ":v\r\nFN:A\r\n"), "VCARD\n    FN=\"A\"\n", 1},
    // Tolerated: none of these ends the parse.
    {"parameter value with a digit", Card("TEL;X=1;ENCODING=8BIT:5\r\n"),
     "VCARD\n    TEL=\"5\"\n        X=\"1\"\n        ENCODING=\"8BIT\"\n", 0},
    {"line starting with a digit", Card("1234\r\n/9j/\r\nFN:A\r\n"), "VCARD\n    FN=\"A\"\n", 1},
    {"object names with trailing blanks", "BEGIN:VCARD  \r\nFN:A\r\nEND:VCARD \t\r\n", "VCARD\n    FN=\"A\"\n", 0},
    {"base64 as written", Card("PHOTO;ENCODING=BASE64:\r\n    QUJD\r\n    RA==\r\n\r\n\r\nFN:x\r\n"),
     "VCARD\n    PHOTO=[raw data]\n        ENCODING=\"BASE64\"\n        DATASIZE=4\n    FN=\"x\"\n", 0},
    // Base64 data ends at the first line that holds a colon.
    {"base64 ended by the next property", Card("PHOTO;BASE64:QUJD\r\n RA==\r\nFN:x\r\n"),
     "VCARD\n    PHOTO=[raw data]\n        BASE64\n        DATASIZE=4\n    FN=\"x\"\n", 0},
    {"base64 ended by END", Card("PHOTO;BASE64:QUJD\r\n"),
     "VCARD\n    PHOTO=[raw data]\n        BASE64\n        DATASIZE=3\n", 0},
    {"bad base64 ended by the next property", Card("PHOTO;BASE64:QU*D\r\nQUJD\r\nFN:x\r\n"),
     "VCARD\n    PHOTO\n        BASE64\n    FN=\"x\"\n", 0},
    {"ENCODING=b is base64", Card("PHOTO;ENCODING=b:QUJD\r\n"),
     "VCARD\n    PHOTO=[raw data]\n        ENCODING=\"BASE64\"\n        DATASIZE=3\n", 0},
    {"TYPE parameters read as bare ones", Card("TEL;TYPE=cell;type=WORK,VOICE:1\r\n"),
     "VCARD\n    TEL=\"1\"\n        CELL\n        WORK\n        VOICE\n", 0},
    {"escaped semicolon inside a component", Card("N:Smith\\; Jr;Ann\r\n"),
     "VCARD\n    N\n        F=\"Smith; Jr\"\n        G=\"Ann\"\n", 0},
    {"escaped backslash before a separator", Card("N:a\\\\;b\\c\r\n"),
     "VCARD\n    N\n        F=\"a\\\\\"\n        G=\"b\\c\"\n", 0},
    {"escaped semicolon in quoted-printable", Card("N;QP:a=3D\\;b;c\r\n"),
     "VCARD\n    N\n        QUOTED-PRINTABLE\n        F=\"a=;b\"\n        G=\"c\"\n", 0},
    {"two encodings end with their line", Card("NOTE;BASE64;QP:QUJD\r\n\r\nFN:a=41b\r\n"),
     "VCARD\n    NOTE=[raw data]\n        BASE64\n        QUOTED-PRINTABLE\n        DATASIZE=3\n    FN=\"a=41b\"\n", 0},
    {"long object name is a property", Card("BEGIN:" + std::string(40, 'x') + "\r\n"),
     "VCARD\n    BEGIN=\"" + std::string(40, 'x') + "\"\n", 0},
    {"lines between objects are passed over", "junk\r\n:x\r\n" + Card("FN:A\r\n") + "\x1A",
     "VCARD\n    FN=\"A\"\n", 2},
    {"card cut off by the next card", "BEGIN:VCARD\r\nFN:A\r\n" + Card("FN:B\r\n"), "VCARD\n    FN=\"B\"\n", 1},
    {"calendar without its end keeps its events", "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:1\r\nEND:VEVENT\r\n",
     "VCALENDAR\n    VEVENT\n        UID=\"1\"\n", 1},
    {"event cut off by the calendar's end",
     "BEGIN:VCALENDAR\r\nBEGIN:VTODO\r\nUID:1\r\nEND:VCALENDAR\r\n" + Card("FN:A\r\n"),
     "VCALENDAR\nVCARD\n    FN=\"A\"\n", 1},
};

TEST(TwVParser, ReadsTheCases) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const Parsed parsed = Parse(c.text);
        // Comparing the whole dump also catches properties that are extra, out of order or below
        // the wrong parent.
        EXPECT_EQ(parsed.dump, c.dump);
        EXPECT_EQ(static_cast<int>(parsed.messages.size()), c.errors);
        // rfind with position 0 can only match at the start, so this tests for a prefix.
        for (const std::string& m : parsed.messages) EXPECT_EQ(m.rfind("parse error at line ", 0), 0u) << m;
    }
}

// The parse hands back the input it has passed; bytes it has handed back
// are spoilt here, so reading one again would change what is read.
Parsed ParseSpoilingPassedBytes(std::string text, uint32_t step, std::vector<uint32_t>& handedBack) {
    // The text came in by value, so the spoiling below changes this copy and not the caller's.
    Parsed out;
    TwVParser parser;
    parser.SetErrorHandler([&](const std::string& m) { out.messages.push_back(m); });
    // The position is the end of the input passed so far, counted from the start of the text and
    // not from the last call.
    parser.SetReleaseHook([&](uint32_t passed) {
        const uint32_t from = handedBack.empty() ? 0 : handedBack.back();
        // Each call must move forward and stay within the text; the fill below relies on both for
        // a valid range.
        EXPECT_GT(passed, from);
        EXPECT_LE(passed, text.size());
        // Only the bytes since the last call are overwritten, up to but not including passed. The
        // string keeps its size and buffer, so the pointer given to Parse stays valid.
        std::fill(text.begin() + from, text.begin() + passed, '#');
        handedBack.push_back(passed);
    }, step);
    // The objects are printed after the parse, when passed input is already spoilt, so a node that
    // still pointed into the input would print '#'.
    for (const auto& object : parser.Parse(text.data(), static_cast<uint32_t>(text.size()))) {
        out.dump += TwVPrinter::ToText(object.get());
    }
    out.problems = parser.GetProblems();
    return out;
}

TEST(TwVParser, InputHandedBackIsNeverReadAgain) {
    // Every case alone and all in a row, handed back at every token, and a
    // long text in the steps a file's reading takes.
    std::string all;
    // Joined like this, a case without its end runs into the next one. That is fine here, as the
    // result is compared with a plain parse of the same text and not with the cases' dumps.
    for (const Case& c : kCases) all += c.text;
    // Adds what the cases lack, such as a soft line break followed at once by an encoded
    // character, and a quoted parameter value with a colon and a semicolon in it.
    all += "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nSUMMARY;ENCODING=QUOTED-PRINTABLE:a=\r\n=3Db\r\n"
           "CATEGORIES:A;B\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n" +
           Card("PHOTO;BASE64:\r\n    QUJD\r\n\r\nLABEL;X=\"a:b;c\":d\r\nVERSION:3.0\r\n");
    // Grows to at least three release steps, so the hook has room to be called more than once at
    // the real step size.
    std::string longText;
    while (longText.size() < 3 * TwVParser::kReleaseStep) longText += all;
    std::vector<std::pair<std::string, uint32_t>> inputs;
    for (const Case& c : kCases) inputs.emplace_back(c.text, 1);
    inputs.emplace_back(all, 1);
    inputs.emplace_back(longText, TwVParser::kReleaseStep);
    for (const auto& [text, step] : inputs) {
        SCOPED_TRACE(text.substr(0, 200));
        // The plain parse is the yardstick: dump, messages and problems must come out the same
        // when passed bytes are destroyed.
        const Parsed whole = Parse(text);
        std::vector<uint32_t> handedBack;
        const Parsed spoilt = ParseSpoilingPassedBytes(text, step, handedBack);
        EXPECT_EQ(spoilt.dump, whole.dump);
        EXPECT_EQ(spoilt.messages, whole.messages);
        // ASSERT, because the loop below indexes both lists by the length of one.
        ASSERT_EQ(spoilt.problems.size(), whole.problems.size());
        for (size_t i = 0; i < whole.problems.size(); ++i) {
            EXPECT_EQ(spoilt.problems[i].line, whole.problems[i].line);
            EXPECT_EQ(spoilt.problems[i].text, whole.problems[i].text);
        }
        // Without a single call nothing would have been spoilt and the comparison would prove
        // nothing; texts of at most two steps are exempt.
        if (text.size() > 2 * step) EXPECT_FALSE(handedBack.empty());
    }

    // UTF-16 text is read in its UTF-8 form: the input goes back at once.
    std::string wide = "\xFF\xFE";
    // The braces append two characters, the ASCII byte and a zero, which is its UTF-16 form with
    // the low byte first.
    for (const char c : Card("FN:Ann\r\n")) wide += {c, '\0'};
    std::vector<uint32_t> handedBack;
    EXPECT_EQ(ParseSpoilingPassedBytes(wide, 1, handedBack).dump, "VCARD\n    FN=\"Ann\"\n        CHARSET=\"UTF-8\"\n");
    // One call for the whole input: 2 bytes of mark and 2 * 32 of text, 66 in all.
    EXPECT_EQ(handedBack, std::vector<uint32_t>{static_cast<uint32_t>(wide.size())});
}

TEST(TwVParser, ReportsTheLineOfAnError) {
    const Parsed parsed = Parse(Card("FN:A\r\nFOO\r\nTEL:1\r\n"));
    EXPECT_EQ(parsed.messages, std::vector<std::string>{"parse error at line 4"});
}

TEST(TwVParser, BytesOfABase64ValueAreDecoded) {
    const std::string text = Card("PHOTO;ENCODING=BASE64:AAEC/w==\r\n\r\n");
    const TwVObjectList objects = TwVParser::ParseMemory(text.data(), static_cast<uint32_t>(text.size()));
    ASSERT_EQ(objects.size(), 1u);
    const TwVNode* photo = objects[0]->FindProperty("PHOTO");
    ASSERT_NE(photo, nullptr);
    ASSERT_EQ(photo->GetBytesSize(), 4u);
    // AAEC gives 0, 1, 2, and /w== a single byte FF, since two padding signs leave one byte of the
    // group. The fixed 4 is covered by the size check above.
    EXPECT_EQ(std::vector<uint8_t>(photo->GetBytes(), photo->GetBytes() + 4), (std::vector<uint8_t>{0, 1, 2, 0xFF}));
}

// The progress hook captures nothing and leaves what it sees in these two globals, so the
// positions have to be cleared before each parse.
std::vector<uint32_t> gPositions;
uint32_t gLength = 0;

TEST(TwVParser, ProgressHookSeesEvery64thByte) {
    // 31 is what surrounds the x's: 24 bytes of frame, 5 of "NOTE:" and 2 of line end. With 69 x's
    // the text comes to 100 bytes.
    std::string text = Card("NOTE:" + std::string(100 - 31, 'x') + "\r\n");
    ASSERT_EQ(text.size(), 100u);
    gPositions.clear();
    TwVParser parser;
    parser.SetProgressHook([](uint32_t position, uint32_t length) {
        gLength = length;
        gPositions.push_back(position);
    });
    EXPECT_EQ(parser.Parse(text.data(), 100).size(), 1u);
    // The next multiple of 64 would be 128, past the end of the 100 bytes.
    EXPECT_EQ(gPositions, (std::vector<uint32_t>{0, 64}));
    EXPECT_EQ(gLength, 100u);

    // Below 64 bytes every byte is reported, and the end once.
    const std::string small = Card("");
    gPositions.clear();
    EXPECT_EQ(parser.Parse(small.data(), static_cast<uint32_t>(small.size())).size(), 1u);
    // The empty card has 24 bytes, so 25 calls are expected. The parser is used again and keeps
    // its hook from the first parse.
    EXPECT_EQ(gPositions.size(), small.size() + 1);
}

TEST(TwVParser, ParsePathNamesAFileItCannotOpen) {
    TwVParser parser;
    std::string message;
    parser.SetErrorHandler([&](const std::string& m) { message = m; });
    EXPECT_TRUE(parser.ParsePath("/nonexistent/card.vcf").empty());
    // An empty result alone could also mean a file without objects; the message tells the two
    // apart, and unlike a parse error it ends with a line break.
    EXPECT_EQ(message, "can't open file '/nonexistent/card.vcf' for reading\n");
}

// A file is read from its position on; when nothing is read there, the
// position is put back for the caller's next reader.
TEST(TwVParser, ParseFileReadsFromThePositionAndPutsItBackWhenItReadsNothing) {
    const std::string before = Card("FN:A\r\n");
    // The first rest holds a card and the second none, so the loop goes through both outcomes.
    for (const std::string& rest : {Card("FN:B\r\n"), std::string("no card here\r\n")}) {
        SCOPED_TRACE(rest);
        // The pointer closes the file on every way out, also when an ASSERT below leaves the test
        // early.
        const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::tmpfile(), &std::fclose);
        ASSERT_NE(file, nullptr);
        const std::string text = before + rest;
        ASSERT_EQ(std::fwrite(text.data(), 1, text.size(), file.get()), text.size());
        // Moves to the end of the first card. C also asks for a positioning call between writing
        // to a stream and reading from it.
        ASSERT_EQ(std::fseek(file.get(), static_cast<long>(before.size()), SEEK_SET), 0);
        TwVParser parser;
        const TwVObjectList objects = parser.ParseFile(file.get());
        std::string dump;
        for (const auto& object : objects) dump += TwVPrinter::ToText(object.get());
        if (objects.empty()) {
            EXPECT_EQ(std::ftell(file.get()), static_cast<long>(before.size()));
        } else {
            // Card A lies before the position and must not appear.
            EXPECT_EQ(dump, "VCARD\n    FN=\"B\"\n");
        }
        // Ties each branch above to its input; otherwise a parser that never found anything would
        // pass through the first branch both times.
        EXPECT_EQ(objects.empty(), rest == "no card here\r\n");
    }
}

TEST(TwVParser, Base64WithoutABlankLineEndsAtTheCardsEnd) {
    const std::string text = File("three_cards_photo.vcf");
    TwVParser parser;
    const TwVObjectList cards = parser.Parse(text.data(), static_cast<uint32_t>(text.size()));
    ASSERT_EQ(cards.size(), 3u);
    // The data has no blank line after it, so its end has to be found at END; all 60 bytes must
    // arrive, with nothing of the END line decoded along.
    EXPECT_EQ(BytesOf(cards[1]->FindProperty("PHOTO")), Counting(60));
    // The card after the photo is read in full, which shows that the base64 state did not run on
    // past its own card.
    EXPECT_EQ(TwVPrinter::ToText(cards[2].get()),
              "VCARD\n    VERSION=\"2.1\"\n    N\n        F=\"Third\"\n        G=\"Cy\"\n    TEL=\"333\"\n"
              "        HOME\n");
    EXPECT_TRUE(parser.GetProblems().empty());
}

TEST(TwVParser, ByteOrderMarkIsPassedOver) {
    const std::string text = File("bom_cards.vcf");
    // Makes sure that the fixture still starts with the mark, the UTF-8 form of U+FEFF; without it
    // the comparison below would test nothing.
    ASSERT_EQ(text.rfind("\xEF\xBB\xBF", 0), 0u);
    const Parsed marked = Parse(text);
    EXPECT_EQ(marked.dump, Parse(text.substr(3)).dump);
    // Two empty dumps would be equal too, so a known name is looked for.
    EXPECT_NE(marked.dump.find("N\n        F=\"Order\""), std::string::npos);
    EXPECT_TRUE(marked.messages.empty());
}

TEST(TwVParser, PhotoWithoutColonSkipsOnlyThatProperty) {
    const Parsed parsed = Parse(File("photo_without_colon.vcf"));
    EXPECT_EQ(parsed.dump,
              "VCARD\n    VERSION=\"2.1\"\n    N\n        F=\"Photo\"\n        G=\"Pat\"\n    TEL=\"555\"\n"
              "        WORK\nVCARD\n    VERSION=\"2.1\"\n    N\n        F=\"Next\"\n        G=\"Ned\"\n");
    // The PHOTO line and its two data lines.
    EXPECT_EQ(parsed.skippedLines, 3u);
    ASSERT_FALSE(parsed.problems.empty());
    // The report points to a line of the file, counted from 1, so a user can find the property
    // that was left out.
    EXPECT_EQ(parsed.problems[0].line, 4);
}

TEST(TwVParser, DecodingEndsWithItsLine) {
    const Parsed parsed = Parse(File("qp_without_colon.vcf"));
    // "=41" is an encoded A. Had quoted-printable stayed on after the broken line, FN would read
    // "aAb"; its plain "a=41b" shows that decoding was switched off.
    EXPECT_EQ(parsed.dump,
              "VCARD\n    FN=\"a=41b\"\nVCARD\nVCARD\n    FN=\"Good\"\n    NOTE=\"x=41y\"\n    TEL=\"123\"\n"
              "        HOME\n");
    EXPECT_EQ(parsed.skippedLines, 21u);
    // A card that loses all its lines is still an object: it prints as a bare VCARD and is not
    // counted as skipped.
    EXPECT_EQ(parsed.skippedObjects, 0u);
    for (const std::string& m : parsed.messages) EXPECT_EQ(m.rfind("parse error at line ", 0), 0u) << m;
}

TEST(TwVParser, BrokenObjectsAreSkippedAndReportedByLine) {
    struct Case {
        const char* file;
        std::string dump;
        std::vector<int> objectLines;  // lines of the objects skipped
    };
    const Case cases[] = {
        {"broken_objects.vcf", "VCARD\n    N\n        F=\"One\"\nVCARD\n    N\n        F=\"Three\"\n", {4, 9}},
        {"broken_event.vcs",
         "VCALENDAR\n    VERSION=\"1.0\"\n    VEVENT\n        UID=\"e1\"\n    VEVENT\n        UID=\"e3\"\n", {6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string text = File(c.file);
        TwVCObjects document;
        // The parse counts as a success although objects in the text are broken, because others
        // could be read.
        ASSERT_TRUE(document.ParseMemory(text.data(), static_cast<uint32_t>(text.size())));
        std::string dump;
        for (const auto& object : document.GetObjects()) dump += TwVPrinter::ToText(object.get());
        EXPECT_EQ(dump, c.dump);
        std::vector<int> lines;
        for (const TwVParser::Problem& p : document.GetParseProblems()) {
            // The list can hold other problems as well, so the entries for whole objects are
            // picked out by the wording of their text.
            if (p.text.find(" without END:") != std::string::npos) lines.push_back(p.line);
        }
        EXPECT_EQ(lines, c.objectLines);
        // The counter and the list must agree: one entry and one count for each object skipped.
        EXPECT_EQ(document.GetSkippedObjects(), c.objectLines.size());
    }
}

TEST(TwVParser, ProblemsAreKeptUpToTheirCap) {
    std::string lines;
    // Each line starts with a digit, cannot be a property and is skipped alone, ten more of them
    // than the list may hold.
    for (size_t i = 0; i < TwVParser::kMaxProblems + 10; ++i) lines += "1\r\n";
    const Parsed parsed = Parse(Card(lines + "FN:A\r\n"));
    EXPECT_EQ(parsed.dump, "VCARD\n    FN=\"A\"\n");
    EXPECT_EQ(parsed.problems.size(), TwVParser::kMaxProblems);
    // The count goes on after the list is full, so a report can still give the true number.
    EXPECT_EQ(parsed.skippedLines, TwVParser::kMaxProblems + 10);
    EXPECT_EQ(parsed.problems.back().line, static_cast<int>(TwVParser::kMaxProblems) + 1);
}

TEST(TwVParser, Utf16TextIsReadAsItsUtf8Form) {
    const std::string utf8 = "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nBEGIN:VEVENT\r\nSUMMARY:Caf\xC3\xA9 \xE2\x82\xAC\r\n"
                             "END:VEVENT\r\nEND:VCALENDAR\r\n";
    const std::string dump =
        "VCALENDAR\n    VERSION=\"1.0\"\n        CHARSET=\"UTF-8\"\n    VEVENT\n"
        "        SUMMARY=\"Caf\xC3\xA9 \xE2\x82\xAC\"\n            CHARSET=\"UTF-8\"\n";
    // U+00E9 and U+20AC in either byte order, after an optional mark.
    const std::u16string units = u"BEGIN:VCALENDAR\r\nVERSION:1.0\r\nBEGIN:VEVENT\r\nSUMMARY:Caf\u00E9 \u20AC\r\n"
                                 u"END:VEVENT\r\nEND:VCALENDAR\r\n";
    for (const bool bigEndian : {false, true}) {
        // Without a mark the byte order has to be worked out from the text itself.
        for (const bool mark : {false, true}) {
            SCOPED_TRACE(std::string(bigEndian ? "big" : "little") + (mark ? " endian with mark" : " endian"));
            std::string bytes = mark ? (bigEndian ? "\xFE\xFF" : "\xFF\xFE") : "";
            for (const char16_t u : units) {
                const char high = static_cast<char>(u >> 8), low = static_cast<char>(u & 0xFF);
                // U+20AC is written as 20 AC in big-endian order and as AC 20 in little-endian;
                // swapping the order of the two appends is all that differs.
                bytes += bigEndian ? high : low;
                bytes += bigEndian ? low : high;
            }
            const Parsed parsed = Parse(bytes);
            EXPECT_EQ(parsed.dump, dump);
            EXPECT_TRUE(parsed.problems.empty());
        }
    }
    // Text in UTF-8 is not taken for UTF-16.
    EXPECT_EQ(Parse(utf8).dump.find("CHARSET"), std::string::npos);
}

// "name=" with nothing after it is a parameter with an empty value; the
// line and its value stay.
TEST(TwVParser, AParameterWithAnEmptyValueKeepsItsLine) {
    // The empty value stands last, before another parameter with a value, before a bare one, and
    // on a structured name. What follows it must still be read, and the name prints as it was
    // written.
    const std::pair<std::string, std::string> cases[] = {
        {Card("NOTE;name=:lead-climber\r\n"), "VCARD\n    NOTE=\"lead-climber\"\n        name=\"\"\n"},
        {Card("NOTE;X-A=;CHARSET=UTF-8:Gr\xC3\xBC\xC3\x9F\r\n"),
         "VCARD\n    NOTE=\"Gr\xC3\xBC\xC3\x9F\"\n        X-A=\"\"\n        CHARSET=\"UTF-8\"\n"},
        {Card("TEL;HOME;X-LABEL=;VOICE:123\r\n"),
         "VCARD\n    TEL=\"123\"\n        HOME\n        X-LABEL=\"\"\n        VOICE\n"},
        {Card("N;X-B=:Lee;Ann\r\n"), "VCARD\n    N\n        X-B=\"\"\n        F=\"Lee\"\n        G=\"Ann\"\n"},
    };
    for (const auto& [text, dump] : cases) {
        SCOPED_TRACE(text);
        const Parsed parsed = Parse(text);
        EXPECT_EQ(parsed.dump, dump);
        // An empty value is tolerated silently, not repaired and reported.
        EXPECT_TRUE(parsed.problems.empty());
    }
}

// A value that is one text keeps every ";" and the blanks around it; lists
// and structured values are still split at each.
TEST(TwVParser, AValueThatIsOneTextIsReadWhole) {
    // Empty components still hold their place: in the ADR case two are skipped, so "Main St" is
    // the third, STREET, and " 2" the fourth, L, without its blank. The list drops its empty
    // parts, so "A; B;;" becomes "A;B", while a NOTE keeps even a semicolon at its start or end.
    const std::pair<std::string, std::string> cases[] = {
        {Card("NOTE:semicolon ; semicolon\r\n"), "VCARD\n    NOTE=\"semicolon ; semicolon\"\n"},
        {Card("NOTE:field; even\r\n"), "VCARD\n    NOTE=\"field; even\"\n"},
        {Card("NOTE:ends;\r\n"), "VCARD\n    NOTE=\"ends;\"\n"},
        {Card("NOTE:;starts\r\n"), "VCARD\n    NOTE=\";starts\"\n"},
        {Card("NOTE:a\\;b\r\n"), "VCARD\n    NOTE=\"a;b\"\n"},
        {Card("NOTE;ENCODING=QUOTED-PRINTABLE:one; two=3D;\r\n"),
         "VCARD\n    NOTE=\"one; two=;\"\n        ENCODING=\"QUOTED-PRINTABLE\"\n"},
        {Card("X-NOTE:x; y\r\n"), "VCARD\n    X-NOTE=\"x; y\"\n"},
        {Card("CATEGORIES:A; B;;\r\n"), "VCARD\n    CATEGORIES=\"A;B\"\n"},
        {Card("ADR:;;Main St; 2;Town\r\n"),
         "VCARD\n    ADR\n        STREET=\"Main St\"\n        L=\"2\"\n        R=\"Town\"\n"},
    };
    for (const auto& [text, dump] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(Parse(text).dump, dump);
    }
}

// What a report shows of a file's bytes is UTF-8: bytes that are not are
// read as Windows-1252.
TEST(TwVParser, ReportTextsAreUtf8) {
    // FC is not UTF-8 and becomes U+00FC, written C3 BC. C3 before an e lacks its second byte, so
    // it is read as U+00C3, written C3 83, while the complete pair C3 BC stays as it is. The
    // control byte 01 is shown as a question mark.
    const std::pair<std::string, std::string> cases[] = {
        {Card("D\xFCsseldorf 40222\r\n"), "property D\xC3\xBCsseldorf 40222 skipped: its line does not parse"},
        {Card("Stra\xC3" "e\r\n"), "property Stra\xC3\x83" "e skipped: its line does not parse"},
        {Card("M\xC3\xBCnchen\r\n"), "property M\xC3\xBCnchen skipped: its line does not parse"},
        {Card("Caf\xE9\x01\r\n"), "property Caf\xC3\xA9? skipped: its line does not parse"},
    };
    for (const auto& [text, problem] : cases) {
        SCOPED_TRACE(text);
        const Parsed parsed = Parse(text);
        // Exactly one problem is expected, and the check must stop the test here because the next
        // line reads the first entry.
        ASSERT_EQ(parsed.problems.size(), 1u);
        EXPECT_EQ(parsed.problems[0].text, problem);
    }
}

}  // namespace
