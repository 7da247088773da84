#include "core/vcal/TwVParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/vcal/TwVPrinter.h"

namespace {

struct Parsed {
    std::string dump;  // every object as the printer shows it; empty when none
    std::vector<std::string> messages;
};

Parsed Parse(const std::string& text) {
    Parsed out;
    TwVParser parser;
    parser.SetErrorHandler([&](const std::string& m) { out.messages.push_back(m); });
    for (const auto& object : parser.Parse(text.data(), static_cast<uint32_t>(text.size()))) {
        out.dump += TwVPrinter::ToText(object.get());
    }
    return out;
}

std::string Card(const std::string& lines) { return "BEGIN:VCARD\r\n" + lines + "END:VCARD\r\n"; }

const std::string kLong300 = std::string(150, 'a') + "." + std::string(150, 'b');

struct Case {
    const char* name;
    std::string text;
    std::string dump;
    int errors;
};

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
    {"folded value", Card("NOTE: \tHello\r\n World\r\n"), "VCARD\n    NOTE=\"Hello World\"\n", 0},
    {"quoted-printable", Card("NOTE;ENCODING=QUOTED-PRINTABLE:a=3Db=\r\nc\r\n"),
     "VCARD\n    NOTE=\"a=bc\"\n        ENCODING=\"QUOTED-PRINTABLE\"\n", 0},
    {"lower-case hex stays", Card("NOTE;QP: x=3dy=4\r\n"),
     "VCARD\n    NOTE=\" x=3dy=4\"\n        QUOTED-PRINTABLE\n", 0},
    {"name without colon", Card("FOO\r\nTEL:1\r\n"), "VCARD\n    FOO\n    TEL=\"1\"\n", 1},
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
};

TEST(TwVParser, ReadsTheCases) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const Parsed parsed = Parse(c.text);
        EXPECT_EQ(parsed.dump, c.dump);
        EXPECT_EQ(static_cast<int>(parsed.messages.size()), c.errors);
        for (const std::string& m : parsed.messages) EXPECT_EQ(m.rfind("parse error at line ", 0), 0u) << m;
    }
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
    EXPECT_EQ(std::vector<uint8_t>(photo->GetBytes(), photo->GetBytes() + 4), (std::vector<uint8_t>{0, 1, 2, 0xFF}));
}

std::vector<uint32_t> gPositions;
uint32_t gLength = 0;

TEST(TwVParser, ProgressHookSeesEvery64thByte) {
    std::string text = Card("NOTE:" + std::string(100 - 31, 'x') + "\r\n");
    ASSERT_EQ(text.size(), 100u);
    gPositions.clear();
    TwVParser parser;
    parser.SetProgressHook([](uint32_t position, uint32_t length) {
        gLength = length;
        gPositions.push_back(position);
    });
    EXPECT_EQ(parser.Parse(text.data(), 100).size(), 1u);
    EXPECT_EQ(gPositions, (std::vector<uint32_t>{0, 64}));
    EXPECT_EQ(gLength, 100u);

    // Below 64 bytes every byte is reported, and the end once.
    const std::string small = Card("");
    gPositions.clear();
    EXPECT_EQ(parser.Parse(small.data(), static_cast<uint32_t>(small.size())).size(), 1u);
    EXPECT_EQ(gPositions.size(), small.size() + 1);
}

TEST(TwVParser, ParsePathNamesAFileItCannotOpen) {
    TwVParser parser;
    std::string message;
    parser.SetErrorHandler([&](const std::string& m) { message = m; });
    EXPECT_TRUE(parser.ParsePath("/nonexistent/card.vcf").empty());
    EXPECT_EQ(message, "can't open file '/nonexistent/card.vcf' for reading\n");
}

}  // namespace
