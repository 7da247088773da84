/*
 * Fixes the exact text the writer produces and checks that the parser gives the same values back.
 * The table cases fill a VCARD through a callback, write it to memory and compare the lines
 * between BEGIN and END with a literal. Two round-trip tests write texts full of semicolons,
 * backslashes and equals signs and parse them again, so the writer's escapes must be ones the
 * parser undoes. The last tests look at the whole output and at which nodes of a list are written.
 */
#include "core/vcal/TwVWriter.h"

#include <gtest/gtest.h>

#include "core/vcal/TwVParser.h"
#include "core/vcal/TwVText.h"

#include <functional>
#include <string>
#include <vector>

namespace {

// Writes one VCARD filled by fill and returns the lines between BEGIN and END.
std::string Body(const std::function<void(TwVNode&)>& fill) {
    auto card = TwVNode::Create("VCARD");
    fill(*card);
    const std::optional<std::string> text = TwVWriter::WriteToMemory(*card);
    // A refused write becomes a marker text, so a refusal can stand in the table as an expected
    // body.
    if (!text) return "<refused>";
    const std::string begin = "BEGIN:VCARD\r\n", end = "END:VCARD\r\n";
    // Searching backwards from position 0 can match only at the start, so this tests the prefix.
    // ASSERT macros return no value and would not compile in a function that returns a string.
    EXPECT_EQ(text->rfind(begin, 0), 0u);
    EXPECT_EQ(text->substr(text->size() - end.size()), end);
    return text->substr(begin.size(), text->size() - begin.size() - end.size());
}

std::vector<uint8_t> Counting(size_t n) {
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(i);
    return bytes;
}

// Base64 of the bytes 0 to 47: 16 groups of three give 64 characters, after four spaces. It has to
// stay above kCases, whose initializers read it, because these variables are initialized in the
// order they are defined.
const std::string kLine48 = "    AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4v\r\n";

struct Case {
    const char* name;
    std::function<void(TwVNode&)> fill;
    std::string body;
};

const Case kCases[] = {
    {"plain text", [](TwVNode& c) { c.AddProperty("FN").SetText("Ann"); }, "FN:Ann\r\n"},
    {"bare parameters",
     [](TwVNode& c) {
         // Child nodes of TEL become parameters before the colon, a child without text as its bare
         // name, while the node's own text becomes the value after it.
         TwVNode& tel = c.AddProperty("TEL");
         tel.AddProperty("HOME");
         tel.AddProperty("PREF");
         tel.SetText("123");
     },
     "TEL;HOME;PREF:123\r\n"},
    {"parameter with value",
     [](TwVNode& c) {
         TwVNode& note = c.AddProperty("NOTE");
         note.AddProperty("CHARSET").SetText("IBM850");
         note.SetWideText(u"x");
     },
     "NOTE;CHARSET=IBM850:x\r\n"},
    {"name fields up to the last present",
     [](TwVNode& c) {
         // G is added first but written second: the order is fixed for the property and does not
         // follow the calls. Fields after the last one present get no semicolon, so N stops after
         // two of its five.
         TwVNode& n = c.AddProperty("N");
         n.AddProperty("G").SetText("John");
         n.AddProperty("F").SetText("Smith");
     },
     "N:Smith;John\r\n"},
    {"name with only G", [](TwVNode& c) { c.AddProperty("N").AddProperty("G").SetText("John"); }, "N:;John\r\n"},
    {"name with only NSUF", [](TwVNode& c) { c.AddProperty("N").AddProperty("NSUF").SetText("Jr"); }, "N:;;;;Jr\r\n"},
    {"group chain", [](TwVNode& c) { c.AddGroupedProperty("A.B.TEL").SetText("1"); }, "A.B.TEL:1\r\n"},
    {"line break escaped with a soft break", [](TwVNode& c) { c.AddProperty("NOTE").SetText("a\nb"); },
     "NOTE:a=0A=\r\nb\r\n"},
    {"final line break has no soft break", [](TwVNode& c) { c.AddProperty("NOTE").SetText("a\n"); },
     "NOTE:a=0A\r\n"},
    {"equals kept without control characters", [](TwVNode& c) { c.AddProperty("NOTE").SetText("a=b\xE9"); },
     "NOTE:a=b\xE9\r\n"},
    {"equals and tab escaped", [](TwVNode& c) { c.AddProperty("NOTE").SetText("a=\tb"); }, "NOTE:a=3D=09b\r\n"},
    {"wide text narrowed", [](TwVNode& c) { c.AddProperty("NOTE").SetWideText(u"a\u2029\u2028b"); },
     "NOTE:a=0D=0A=\r\nb\r\n"},
    {"numbers", [](TwVNode& c) { c.AddProperty("X-N").SetULong(4000000000u); }, "X-N:4000000000\r\n"},
    {"three bytes, no DATASIZE",
     [](TwVNode& c) {
         const uint8_t b[] = {0, 1, 2};
         c.AddBytesProperty("PHOTO", b);
     },
     "PHOTO:\r\n    AAEC\r\n\r\n\r\n"},
    {"48 bytes in one line", [](TwVNode& c) { c.AddBytesProperty("PHOTO", Counting(48)); },
     "PHOTO:\r\n" + kLine48 + "\r\n\r\n"},
    {"49 bytes end in a == line", [](TwVNode& c) { c.AddBytesProperty("PHOTO", Counting(49)); },
     "PHOTO:\r\n" + kLine48 + "    MA==\r\n\r\n\r\n"},
    {"event inside a calendar body", [](TwVNode& c) { c.AddProperty("VEVENT").AddProperty("SUMMARY").SetText("s"); },
     "BEGIN:VEVENT\r\nSUMMARY:s\r\nEND:VEVENT\r\n"},
    // A structured value with a line break says it is quoted-printable.
    {"structured value with a line break",
     [](TwVNode& c) { c.AddProperty("ADR").AddProperty("STREET").SetText("1 Main St\nFlat 2"); },
     "ADR;ENCODING=QUOTED-PRINTABLE:;;1 Main St=0A=\r\nFlat 2\r\n"},
    {"quoted-printable property escapes every equals",
     [](TwVNode& c) {
         // The ENCODING parameter makes the difference: in plain text an equals sign stays when
         // there is no control character, but a quoted-printable reader would decode =41 to A, so
         // it goes out as =3D41.
         TwVNode& note = c.AddProperty("NOTE");
         note.AddProperty("ENCODING").SetText("QUOTED-PRINTABLE");
         note.SetText("=41");
     },
     "NOTE;ENCODING=QUOTED-PRINTABLE:=3D41\r\n"},
    {"semicolon inside a component escaped",
     [](TwVNode& c) {
         TwVNode& n = c.AddProperty("N");
         n.AddProperty("F").SetText("Smith; Jr");
         n.AddProperty("G").SetText("Ann");
     },
     "N:Smith\\; Jr;Ann\r\n"},
    {"semicolon of a value that is one text escaped", [](TwVNode& c) { c.AddProperty("NOTE").SetText("a;b"); },
     "NOTE:a\\;b\r\n"},
    {"semicolons of a list kept", [](TwVNode& c) { c.AddProperty("CATEGORIES").SetText("A;B"); },
     "CATEGORIES:A;B\r\n"},
    {"backslash inside a component kept", [](TwVNode& c) { c.AddProperty("N").AddProperty("F").SetText("a\\b"); },
     "N:a\\b\r\n"},
    // A backslash before a ";" would hide it, so the line goes quoted-printable.
    {"backslash before the next component",
     [](TwVNode& c) {
         // STREET is the third field, hence two leading semicolons, and L follows it directly, so
         // Town would be joined to the street if the backslash went out as it stands.
         TwVNode& adr = c.AddProperty("ADR");
         adr.AddProperty("STREET").SetText("C:\\");
         adr.AddProperty("L").SetText("Town");
     },
     "ADR;ENCODING=QUOTED-PRINTABLE:;;C:=5C;Town\r\n"},
    {"long qualified name refused",
     [](TwVNode& c) { c.AddGroupedProperty(std::string(200, 'g') + "." + std::string(60, 'h') + ".TEL"); },
     "<refused>"},
};

TEST(TwVWriter, WritesTheCases) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Body(c.fill), c.body);
    }
}

TEST(TwVWriter, ComponentsReadBackAsWritten) {
    // The last text combines the hazards: its final backslash stands before the separator, and on
    // a quoted-printable line =41 would come back as A if the equals sign were not escaped.
    const std::string streets[] = {"Smith; Jr", "ends;",      "a\\",           "a\\;b",           "x\\\\;y",
                                   "C:\\temp", "\\;\\",   "1 Main St\nFlat 2;b", "a=41\\;\\"};
    for (const std::string& street : streets) {
        SCOPED_TRACE(street);
        auto card = TwVNode::Create("VCARD");
        TwVNode& adr = card->AddProperty("ADR");
        adr.AddProperty("STREET").SetText(street);
        // A second component after the street makes a misread semicolon or backslash visible, as
        // Town would then land in another field or in the street.
        adr.AddProperty("L").SetText("Town");
        const std::optional<std::string> text = TwVWriter::WriteToMemory(*card);
        ASSERT_TRUE(text);
        const TwVObjectList back = TwVParser::ParseMemory(text->data(), static_cast<uint32_t>(text->size()));
        ASSERT_EQ(back.size(), 1u) << *text;
        const TwVNode* read = back[0]->FindProperty("ADR");
        ASSERT_NE(read, nullptr) << *text;
        const TwVNode* readStreet = read->FindProperty("STREET");
        const TwVNode* readTown = read->FindProperty("L");
        ASSERT_TRUE(readStreet != nullptr && readTown != nullptr) << *text;
        EXPECT_EQ(readStreet->GetWideTextNarrowed(), street) << *text;
        EXPECT_EQ(readTown->GetWideTextNarrowed(), "Town") << *text;
    }
}

TEST(TwVWriter, TextsWithSemicolonsReadBackAsWritten) {
    const std::string texts[] = {"semicolon ; semicolon", "field; even", "ends;",  ";",       "a\\;b",
                                 "x\\",                 "C:\\dir\\;",  "a; b;;", "=41; \\"};
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        auto card = TwVNode::Create("VCARD");
        card->AddProperty("NOTE").SetText(text);
        // The same text under a second name in the same card; the card must still parse as one
        // object with both values intact.
        card->AddProperty("X-MEMO").SetText(text);
        const std::optional<std::string> written = TwVWriter::WriteToMemory(*card);
        ASSERT_TRUE(written);
        const TwVObjectList back = TwVParser::ParseMemory(written->data(), static_cast<uint32_t>(written->size()));
        ASSERT_EQ(back.size(), 1u) << *written;
        for (const char* name : {"NOTE", "X-MEMO"}) {
            const TwVNode* read = back[0]->FindProperty(name);
            ASSERT_NE(read, nullptr) << *written;
            EXPECT_EQ(read->GetWideTextNarrowed(), text) << *written;
        }
    }
}

TEST(TwVWriter, WritesTheWholeCard) {
    auto card = TwVNode::Create("VCARD");
    card->AddProperty("FN").SetText("Ann");
    EXPECT_EQ(TwVWriter::WriteToMemory(*card), "BEGIN:VCARD\r\nFN:Ann\r\nEND:VCARD\r\n");
}

TEST(TwVWriter, WritesOnlyObjects) {
    TwVObjectList list;
    // An empty list gives an empty text, not a refusal.
    EXPECT_EQ(TwVWriter::WriteListToMemory(list), "");
    list.push_back(TwVNode::Create("TEL"));  // not an object: nothing
    list.push_back(TwVNode::Create("VCALENDAR"));
    // The skipped node does not stop the calendar after it from being written.
    EXPECT_EQ(TwVWriter::WriteListToMemory(list), "BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n");
}

}  // namespace
