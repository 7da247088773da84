/*
 * Checks a document of vCard and vCalendar objects from text to node tree and back. Most cases
 * either parse a short text and look at the nodes, or build nodes by hand, write them and compare
 * the text or what a second document reads from it. The remaining cases call the static helpers
 * for charsets, lookups and keys directly, or watch progress through a recording listener. Parsing
 * adds to what a document already holds, so cases that need a clean tree use a new document.
 */
#include "core/vcal/TwVCObjects.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/vcal/TwVText.h"
#include "platform/tools/memory_stream.h"

using binding::UString;

namespace {

// Records what the document reports.
class RecordingIndicator : public XStatusIndicator {
public:
    // The count starts at zero and the object deletes itself when it returns there, so it must be
    // created with new and held by a Reference at once; after the last release its recorded
    // vectors are gone.
    void acquire() noexcept override { ++refs_; }
    void release() noexcept override {
        if (--refs_ == 0) delete this;
    }
    bool queryInterface(binding::InterfaceKey, binding::Reference<binding::XInterface>& out) override {
        out.Clear();
        return false;
    }
    binding::RemoteObject* castTo(const binding::ClassRecord*) override { return nullptr; }
    void setText(const UString& text) override { texts.push_back(text); }
    void setValue(int32_t value) override { values.push_back(value); }

    std::vector<UString> texts;
    std::vector<int32_t> values;

private:
    std::atomic<int> refs_{0};
};

// Each line passed in must bring its own CR LF, because END:VCARD follows directly.
std::string Card(const std::string& lines) { return "BEGIN:VCARD\r\n" + lines + "END:VCARD\r\n"; }

bool Parse(TwVCObjects& document, const std::string& text) {
    return document.ParseMemory(text.data(), static_cast<uint32_t>(text.size()));
}

// A refused write becomes a text no document produces, so it shows as a mismatch and can't be
// taken for the empty text of an empty document.
std::string Write(const TwVCObjects& document) { return document.WriteToMemory().value_or("<refused>"); }

// Writes the document and reads the text back into a new one.
void RoundTrip(const TwVCObjects& document, TwVCObjects& back) { ASSERT_TRUE(Parse(back, Write(document))); }

// Without CHARSET the bytes themselves decide. In "Zo\xEB" the last byte opens a UTF-8 sequence
// that never continues, so the text falls back to Latin-1 and reads as ë; "Zo\xC3\xAB" is valid
// UTF-8 and gives the same ë. Named iso-8859-1, those same bytes stay two characters.
TEST(TwVCObjects, DecodesByCharset) {
    struct Case {
        const char* charset;  // null: none
        std::string bytes;
        std::u16string text;
    } const cases[] = {
        {nullptr, "Zo\xEB", u"Zo\u00EB"},
        {"IBM850", "Zo\x89", u"Zo\u00EB"},  // code 4
        {"cp850", "\x82", u"\u00E9"},
        {"ibm437", "\x82", u"\u00E9"},
        {"UTF-8", "\xD0\x98\xD0\xB2", u"\u0418\u0432"},  // code 9
        {"X-UNKNOWN", "\xEB", u"\u00EB"},             // code 1
        // Without CHARSET, valid UTF-8 is UTF-8; a CHARSET still decides.
        {nullptr, "Zo\xC3\xAB", u"Zo\u00EB"},
        {"iso-8859-1", "Zo\xC3\xAB", u"Zo\u00C3\u00AB"},
        // Names outside the table go to the system's converters.
        {"ISO-8859-2", "Ko\xB3o", u"Ko\u0142o"},
        {"Shift_JIS", "\x95\x5C", u"\u8868"},
        {"windows-1251", "\xC8", u"\u0418"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.charset ? c.charset : "none");
        auto node = TwVNode::Create("FN");
        if (c.charset) node->AddProperty("CHARSET").SetText(c.charset);
        node->SetWideText(TwVText::ToWide(c.bytes));
        UString out;
        TwVCObjects::GetDecodedText(out, *node);
        EXPECT_EQ(out, UString(c.text));
    }
}

// A node without a value counts as empty text and succeeds, while a number is refused. Both
// outputs start as "old" to show that earlier content does not survive the calls that must empty
// them.
TEST(TwVCObjects, NarrowTextOnlyOfTexts) {
    auto node = TwVNode::Create("X");
    std::string text = "old";
    EXPECT_TRUE(TwVCObjects::GetNarrowText(*node, text));  // no value: empty
    EXPECT_EQ(text, "");
    node->SetUInt(5);
    EXPECT_FALSE(TwVCObjects::IsTextNode(*node));
    EXPECT_FALSE(TwVCObjects::GetNarrowText(*node, text));
    UString out(u"old");
    TwVCObjects::GetDecodedText(out, *node);
    EXPECT_TRUE(out.IsEmpty());
}

TEST(TwVCObjects, LooksUpTextsAndCodes) {
    UString text;
    EXPECT_TRUE(TwVCObjects::GetMappedText(3, TwVCObjects::CharSetMappings, text));
    EXPECT_EQ(text, UString(u"IBM437"));
    EXPECT_TRUE(TwVCObjects::GetMappedText(1, TwVCObjects::CharSetMappings, text));
    EXPECT_EQ(text, UString(u"iso-8859-1"));
    // UTF-8 is not in this table, neither by its code here nor by its name below, so a failed
    // lookup doesn't mean that the charset can't be decoded.
    EXPECT_FALSE(TwVCObjects::GetMappedText(9, TwVCObjects::CharSetMappings, text));

    // The start value 77 is no result of the lookups, so a 6 proves that the code was written.
    // After the failed lookup the code is still 8 from the call before: callers must test the
    // return value, not the code.
    uint16_t code = 77;
    EXPECT_TRUE(TwVCObjects::GetMappedCode("cp-is", TwVCObjects::CharSetMappings, code));
    EXPECT_EQ(code, 6);
    EXPECT_TRUE(TwVCObjects::GetMappedCode(UString(u"csIBM865"), TwVCObjects::CharSetMappings, code));
    EXPECT_EQ(code, 8);
    EXPECT_FALSE(TwVCObjects::GetMappedCode("UTF-8", TwVCObjects::CharSetMappings, code));
    EXPECT_EQ(code, 8);

    // The table ends at a row with a null text, which the count leaves out. Any loop over it
    // relies on that row.
    int rows = 0;
    while (TwVCObjects::CharSetMappings[rows].text != nullptr) ++rows;
    EXPECT_EQ(rows, 29);
}

TEST(TwVCObjects, ReportsProgressAsScaleTimesFractionPlusOffset) {
    TwVCObjects document;
    document.ReportProgress(1, 2);  // no listener: nothing to do
    binding::Reference<RecordingIndicator> indicator(new RecordingIndicator);
    document.SetProgress(indicator, UString(u"Reading"), 50, 10);
    // A total of zero counts as finished: 50 * 1 + 10 = 60, with no division by zero. 25 of 100
    // gives 12.5 + 10 = 22.5, reported as 22. The text is sent again with each value, hence three
    // texts.
    document.ReportProgress(5, 0);
    document.ReportProgress(100, 100);
    document.ReportProgress(25, 100);
    EXPECT_EQ(indicator->values, (std::vector<int32_t>{60, 60, 22}));
    ASSERT_EQ(indicator->texts.size(), 3u);
    EXPECT_EQ(indicator->texts[0], UString(u"Reading"));

    // While parsing, the lexer's positions drive it.
    indicator->values.clear();
    document.SetProgress(indicator, UString(u"Reading"), 50, 0);
    // The card is 13 + 76 + 11 = 100 bytes long. With scale 50 and offset 0, the 32 therefore
    // stands for a position 64 or 65 bytes in; the end of the text brings no report of its own.
    ASSERT_TRUE(Parse(document, Card("NOTE:" + std::string(69, 'x') + "\r\n")));
    EXPECT_EQ(indicator->values, (std::vector<int32_t>{0, 32}));
}

TEST(TwVCObjects, ParsingAppendsEveryObject) {
    TwVCObjects document;
    ASSERT_TRUE(Parse(document, Card("FN:A\r\n") + Card("FN:B\r\n")));
    // All of a later parse joins, not only its first object.
    ASSERT_TRUE(Parse(document, Card("FN:C\r\n") + Card("FN:D\r\n")));
    UString fn;
    ASSERT_EQ(document.GetObjects().size(), 4u);
    // Objects keep the order of parsing across calls, so index 3 is the last card of the second
    // parse. The lower-case name finds FN, as property names match in any case.
    EXPECT_TRUE(TwVCObjects::GetPropertyString("fn", *document.GetObjects()[3], fn));
    EXPECT_EQ(fn, UString(u"D"));
    // A failed parse returns false and leaves the objects of earlier parses in place.
    EXPECT_FALSE(Parse(document, "no card"));
    EXPECT_EQ(document.GetObjects().size(), 4u);
}

// An empty object is kept only as the first of the document; the second one is dropped. Below an
// object the rule is stricter: ORG has no properties and is refused with null, though the card has
// no others yet, so N is the only property counted at the end.
TEST(TwVCObjects, AppendObjectDropsEmptyObjectsOnlyBehindOthers) {
    TwVCObjects document;
    document.AppendObject(TwVNode::Create("VCARD"));
    EXPECT_EQ(document.GetObjects().size(), 1u);
    document.AppendObject(TwVNode::Create("VCARD"));
    EXPECT_EQ(document.GetObjects().size(), 1u);

    auto org = TwVNode::Create("ORG");
    EXPECT_EQ(TwVCObjects::AddSubObject(document.GetObjects()[0].get(), std::move(org)), nullptr);
    auto n = TwVNode::Create("N");
    n->AddProperty("F").SetText("Smith");
    EXPECT_NE(TwVCObjects::AddSubObject(document.GetObjects()[0].get(), std::move(n)), nullptr);
    EXPECT_EQ(document.GetObjects()[0]->CountProperties(), 1u);
}

// The flag given to the constructor turns a bare LF into CR LF and leaves an existing CR LF
// single: "a\nb\r\nc" gets =0D=0A twice. Each encoded break is followed by a soft line break, the
// "=" at the line's end, which is not part of the value. Plain ASCII gets neither CHARSET nor
// ENCODING.
TEST(TwVCObjects, AddStringPropertyMarksWhatTheValueNeeds) {
    struct Case {
        const char* name;
        uint8_t convertLf;
        std::u16string value;
        std::string line;  // as written; empty: nothing added
    } const cases[] = {
        {"empty", 0, u"", ""},
        {"plain", 0, u"Ann", "FN:Ann\r\n"},
        // Text of code 1 outside ASCII keeps its bytes and names their set,
        // Windows-1252 where it uses what ISO-8859-1 lacks.
        {"Latin-1", 0, u"Zo\u00EB", "FN;CHARSET=ISO-8859-1:Zo\xEB\r\n"},
        {"Windows-1252", 0, u"\u20AC 5 \u00E0 l\u2019", "FN;CHARSET=WINDOWS-1252:\x80 5 \xE0 l\x92\r\n"},
        {"line break", 0, u"a\nb", "FN;ENCODING=QUOTED-PRINTABLE:a=0A=\r\nb\r\n"},
        {"line break made CR LF", 1, u"a\nb\r\nc", "FN;ENCODING=QUOTED-PRINTABLE:a=0D=0A=\r\nb=0D=0A=\r\nc\r\n"},
        // Text outside code 1 goes as UTF-8 and says so.
        {"Cyrillic", 0, u"\u0418\u0432\u0430\u043D", "FN;CHARSET=UTF-8:\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TwVCObjects document(c.convertLf);
        document.AppendObject(TwVNode::Create("VCARD"));
        TwVNode* added = document.AddStringProperty(*document.GetObjects()[0], "FN", UString(c.value));
        EXPECT_EQ(added != nullptr, !c.line.empty());
        EXPECT_EQ(Write(document), "BEGIN:VCARD\r\n" + c.line + "END:VCARD\r\n");
    }
}

// "a=3Db" looks like a quoted-printable escape but is literal text; it must not come back as
// "a=b".
TEST(TwVCObjects, TextsReadBackEqual) {
    const std::u16string values[] = {
        u"Ann", u"Zo\u00EB", u"\u0418\u0432\u0430\u043D \u041F\u0435\u0442\u0440\u043E\u0432", u"line 1\nline 2",
        u"a=3Db", u"\u20AC 5",  // the euro sign is in code 1
    };
    TwVCObjects document;
    document.AppendObject(TwVNode::Create("VCARD"));
    for (const auto& value : values) document.AddStringProperty(*document.GetObjects()[0], "NOTE", UString(value));
    TwVCObjects back;
    RoundTrip(document, back);
    ASSERT_EQ(back.GetObjects().size(), 1u);
    size_t i = 0;
    for (const auto& note : back.GetObjects()[0]->GetProperties()) {
        SCOPED_TRACE(i);
        UString read;
        TwVCObjects::GetDecodedText(read, *note);
        EXPECT_EQ(read, UString(values[i++]));
    }
    // The loop alone would pass if notes at the end were lost, so the count is checked too.
    EXPECT_EQ(i, std::size(values));
}

TEST(TwVCObjects, BytesAndStructuredValuesReadBackEqual) {
    TwVCObjects document;
    document.AppendObject(TwVNode::Create("VCARD"));
    TwVNode& card = *document.GetObjects()[0];
    // 49 bytes are sixteen groups of three and one byte over, so the BASE64 text ends in padding
    // that must not add to the size read back. The values wrap at 256 (37 * 7 = 259 is stored as
    // 3) and include zero and bytes above 0x7F.
    std::vector<uint8_t> bytes(49);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
    TwVNode& photo = card.AddProperty("PHOTO");
    photo.AddProperty("ENCODING").SetText("BASE64");
    photo.SetBytesWithSize(bytes);
    TwVNode& adr = card.AddProperty("ADR");
    adr.AddProperty("STREET").SetText("1 Main St\nFlat 2");
    adr.AddProperty("L").SetText("Town");
    // A plain property behind the photo and the address shows that the parser finds where each of
    // them ends.
    card.AddProperty("FN").SetText("After");

    TwVCObjects back;
    RoundTrip(document, back);
    ASSERT_EQ(back.GetObjects().size(), 1u);
    const TwVNode& read = *back.GetObjects()[0];
    const TwVNode* readPhoto = read.FindProperty("PHOTO");
    ASSERT_NE(readPhoto, nullptr);
    ASSERT_EQ(readPhoto->GetBytesSize(), 49u);
    EXPECT_EQ(std::vector<uint8_t>(readPhoto->GetBytes(), readPhoto->GetBytes() + 49), bytes);
    const TwVNode* readAdr = read.FindProperty("ADR");
    ASSERT_NE(readAdr, nullptr);
    UString street, town, after;
    ASSERT_TRUE(TwVCObjects::GetPropertyString("STREET", *readAdr, street));
    ASSERT_TRUE(TwVCObjects::GetPropertyString("L", *readAdr, town));
    EXPECT_EQ(street, UString(u"1 Main St\nFlat 2"));
    EXPECT_EQ(town, UString(u"Town"));
    ASSERT_TRUE(TwVCObjects::GetPropertyString("FN", read, after));
    EXPECT_EQ(after, UString(u"After"));
}

TEST(TwVCObjects, FindsObjectsByKey) {
    TwVCObjects document;
    ASSERT_TRUE(Parse(document,
                      "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nX-KEY:k1\r\nEND:VEVENT\r\nBEGIN:VTODO\r\nX-KEY:k2\r\n"
                      "END:VTODO\r\nBEGIN:VEVENT\r\nX-KEY:k2\r\nSUMMARY:this\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n"));
    const TwVNode& calendar = *document.GetObjects()[0];
    // The first k2 belongs to a VTODO and must be passed over, since both kind and key have to
    // match. SUMMARY marks the right VEVENT, and the lower-case kind still matches.
    const TwVNode* found = TwVCObjects::FindObjectByKey(UString(u"k2"), calendar, "vevent");
    ASSERT_NE(found, nullptr);
    EXPECT_NE(found->FindProperty("SUMMARY"), nullptr);
    EXPECT_EQ(TwVCObjects::FindObjectByKey(UString(u"k3"), calendar, "VEVENT"), nullptr);
}

TEST(TwVCObjects, ReadsAndWritesStreams) {
    const std::string text = Card("FN:Ann\r\n");
    std::vector<uint8_t> bytes = {'x', 'y'};
    bytes.insert(bytes.end(), text.begin(), text.end());
    tools::MemoryStream in(std::move(bytes));
    // Reading starts at the stream's current position, so the two bytes in front are never seen;
    // from the start they would come before BEGIN.
    in.Seek(2);
    TwVCObjects document;
    ASSERT_TRUE(document.ReadFromStream(in));
    ASSERT_EQ(document.GetObjects().size(), 1u);

    tools::MemoryStream out;
    ASSERT_TRUE(document.WriteToStream(out));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.GetData()), out.GetLength()), text);

    TwVCObjects empty;
    tools::MemoryStream nothing;
    EXPECT_TRUE(empty.WriteToStream(nothing));
    EXPECT_EQ(nothing.GetLength(), 0u);

    tools::MemoryStream full;
    // The card takes 13 + 8 + 11 = 32 bytes, so a limit of 8 makes the stream fail and the write
    // must report it.
    full.SetSizeLimit(8);
    EXPECT_FALSE(document.WriteToStream(full));
}

// A stream's text goes back as the parse passes it: a long file, cut at
// many places, reads as the same text in memory does.
TEST(TwVCObjects, ALongStreamReadsAsItsTextDoes) {
    std::string text = "BEGIN:VCALENDAR\r\nVERSION:1.0\r\n";
    // The text is at least three release steps long, so passed text is given back several times
    // during the parse. The numbers make each event distinct, so a piece lost or read twice shows
    // in the comparison. The soft break inside SUMMARY joins to "a=3Db", which decodes to "a=b".
    for (int i = 0; text.size() < 3 * TwVParser::kReleaseStep; ++i) {
        text += "BEGIN:VEVENT\r\nUID:" + std::to_string(i) + "\r\nSUMMARY;ENCODING=QUOTED-PRINTABLE:a=\r\n=3Db " +
                std::to_string(i) + "\r\nCATEGORIES:A;B\r\nEND:VEVENT\r\n";
    }
    text += "END:VCALENDAR\r\n";
    TwVCObjects fromMemory;
    ASSERT_TRUE(Parse(fromMemory, text));
    tools::MemoryStream in(std::vector<uint8_t>(text.begin(), text.end()));
    TwVCObjects fromStream;
    ASSERT_TRUE(fromStream.ReadFromStream(in));
    EXPECT_EQ(fromStream.WriteToMemory(), fromMemory.WriteToMemory());
    EXPECT_EQ(fromStream.GetSkippedLines() + fromStream.GetSkippedObjects(), 0u);
}

TEST(TwVCObjects, DocumentsParseAndWriteOnSeveralThreads) {
    const std::string text = Card("N:Smith;John\r\nNOTE;QP:a=0Ab\r\nA.TEL;HOME:1\r\n");
    TwVCObjects reference;
    ASSERT_TRUE(Parse(reference, text));
    const std::string expected = Write(reference);
    // Failures are counted atomically and checked once after all threads have joined. Each thread
    // builds its own documents and shares only constant strings, so a mismatch would point to
    // state shared between documents. The expected text is what the reference writes, since
    // writing need not repeat the input's short forms such as QP.
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                TwVCObjects document;
                if (!Parse(document, text) || Write(document) != expected) ++mismatches;
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
