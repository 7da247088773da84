// The address book as vCard on a real SQLite file: cards written from rows,
// rows inserted from cards, the phone and preference rules, and names from
// the settings that never reach a statement unchecked.
#include "core/vcal/TwVCard.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <map>
#include <span>
#include <unistd.h>
#include <string>
#include <vector>

#include "core/vcal/XStatusIndicator.h"
#include "platform/tools/code_point.h"
#include "address_book_fixture.h"
#include "vcal_fixture.h"

namespace {

using namespace std::string_literals;

// Pairs of a field name and a table column, joined by ":" and separated by ";". This is the form
// setting 13 holds, and the settings test writes this same text back there after trying a bad one.
// A field the text does not list has no column to go to.
constexpr const char* kColumns =
    "LastName:last;FirstName:first;EMail:mail;Company:company;Department:dept;PhonePriv:home;"
    "PhoneComp:work;PhoneOffice:office;PhoneOther:other;Fax:fax;PhoneCell:cell;Note:note;Street:street;City:city;"
    "Zip:zip";

// Runs the tests on a table named people with one column for each mapped field. Tests empty it
// with "delete from people;" between cases, since rows of an earlier import would otherwise show
// up in the next comparison.
class TwVCardTest : public vcaltest::AddressBookTest {
protected:
    // The order of the columns here is the order in which the expected rows name them, as in
    // "last=Lee dept=Ops work=100 office=200". Columns without a value do not appear in a row's
    // text.
    TwVCardTest()
        : AddressBookTest("vcard_test_",
                          "last, first, mail, company, dept, home, work, office, other, fax, cell, note, street, city,"
                          " zip",
                          kColumns) {}

    // Parses first, then stores, and leaves the parse problems, the inserted count and the list of
    // cards left out in the caller's card for later checks. A failed ASSERT here returns from this
    // helper only, so the calling test still runs its next lines.
    void Import(const std::string& text, TwVCard& card) {
        ASSERT_TRUE(card.ParseMemory(text.data(), static_cast<uint32_t>(text.size())));
        ASSERT_EQ(card.ImportIntoAddressBook(), db::DbStatus::kOk);
    }

    // Each text read into the emptied table gives its rows, and so does the
    // text those rows are written as: nothing a row holds is lost on the way.
    struct ImportCase {
        // Shown through SCOPED_TRACE when a check fails, as the cases of a table share the same
        // source lines.
        const char* label;
        std::string text;
        // Expected rows in table order, and their number is also the expected inserted count. An
        // empty list means that the import succeeds and stores nothing.
        std::vector<std::string> rows;
    };
    // Goes from text to rows to written text and back to rows. The written text itself is not
    // compared, so a case may use a character set or line ends that the writer would not choose,
    // as long as the rows agree.
    void ExpectRowsAndRoundTrip(const std::vector<ImportCase>& cases) {
        for (const ImportCase& c : cases) {
            SCOPED_TRACE(c.label);
            Sql("delete from people;");
            TwVCard card;
            Import(c.text, card);
            EXPECT_EQ(Rows(), c.rows);
            EXPECT_EQ(card.GetInsertedCount(), c.rows.size());
            // An emptied table has no rows to write, so the second half would test nothing.
            if (c.rows.empty()) continue;
            const std::string written = Export();
            Sql("delete from people;");
            // A fresh card object and a table emptied again make sure that the rows compared below
            // come from the written text alone.
            TwVCard again;
            Import(written, again);
            EXPECT_EQ(Rows(), c.rows) << written;
        }
    }

    // As ExpectRowsAndRoundTrip, and what the report says of each text: the
    // notes of the parse in order.
    struct NotedCase {
        const char* label;
        std::string text;
        std::vector<std::string> rows;
        // Full wording of each note, in the order the parser reports them. An empty list demands
        // that the text is read without any note.
        std::vector<std::string> notes;
    };
    // Runs the round trip first, then imports the text once more, because the round trip keeps its
    // card objects to itself and the notes have to be read from one. The count from GetParseNotes
    // must agree with the list of problems.
    void ExpectRowsNotesAndRoundTrip(std::span<const NotedCase> cases) {
        for (const NotedCase& c : cases) {
            SCOPED_TRACE(c.label);
            ExpectRowsAndRoundTrip({{c.label, c.text, c.rows}});
            Sql("delete from people;");
            TwVCard card;
            Import(c.text, card);
            std::vector<std::string> notes;
            for (const TwVParser::Problem& problem : card.GetParseProblems()) notes.push_back(problem.text);
            EXPECT_EQ(notes, c.notes);
            EXPECT_EQ(card.GetParseNotes(), c.notes.size());
        }
    }

    // The rows one card of these lines (between BEGIN and END) makes in the
    // emptied table.
    std::vector<std::string> RowsOfCard(const std::string& lines) {
        // The rows stay in the table after the return, so a caller can go on to Export them. The
        // lines are passed without a last line break, which is added before END.
        Sql("delete from people;");
        TwVCard card;
        Import("BEGIN:VCARD\r\n" + lines + "\r\nEND:VCARD\r\n", card);
        return Rows();
    }

};

// Comparing the whole text also fixes the order of the lines and what is absent: a null column
// writes no line, and a missing first name leaves no ";" after Smith.
TEST_F(TwVCardTest, RowWithNameAndMailGivesExactlyThoseLines) {
    Sql("insert into people(last, mail) values ('Smith', 'ann@example.org');");
    EXPECT_EQ(Export(),
              "BEGIN:VCARD\r\nPRODID:-//Tarnwell Labs, Inc.//NONSGML Quorvel 5.1//EN\r\nVERSION:2.1\r\n"
              "EMAIL;INTERNET:ann@example.org\r\nN:Smith\r\nEND:VCARD\r\n");
}

// Text outside ASCII names its set on its line, one set for all the parts
// of a name or an organisation, so that no reader has to guess it.
TEST_F(TwVCardTest, TextOutsideAsciiIsWrittenWithItsSet) {
    // The smallest set that holds the whole line is expected. An e with acute fits ISO-8859-1, the
    // euro sign needs Windows-1252 (0x80), and the Japanese name needs UTF-8. In the "parts in
    // both" case the company alone would fit ISO-8859-1, but the curly apostrophe of the
    // department (0x92) moves the whole line to Windows-1252.
    struct Case {
        const char* label;
        const char* values;  // of an insert into people(last, first, company, dept, note)
        const char* line;
    } const cases[] = {
        {"Latin-1", "'Poh\xC3\xA9n\xC3\xA9gamook', 'Ann', null, null, null",
         "N;CHARSET=ISO-8859-1:Poh\xE9n\xE9gamook;Ann\r\n"},
        {"Windows-1252", "'Lee', null, null, null, '5 \xE2\x82\xAC'", "NOTE;CHARSET=WINDOWS-1252:5 \x80\r\n"},
        {"parts in both", "'Lee', null, 'Caf\xC3\xA9', 'Op\xE2\x80\x99s', null",
         "ORG;CHARSET=WINDOWS-1252:Caf\xE9;;Op\x92s\r\n"},
        {"a part outside code 1", "'\xE5\xB0\x8F\xE8\xA5\xBF', 'Zo\xC3\xAB', null, null, null",
         "N;CHARSET=UTF-8:\xE5\xB0\x8F\xE8\xA5\xBF;Zo\xC3\xAB\r\n"},
        {"ASCII", "'Lee', 'Ann', null, null, null", "N:Lee;Ann\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Sql(std::string("delete from people; insert into people(last, first, company, dept, note) values (") +
            c.values + ");");
        const std::string text = Export();
        // The expected line includes its CR LF, so a value with anything extra behind it does not
        // match.
        EXPECT_NE(text.find(c.line), std::string::npos) << text;
    }
}

// A later phone replaces an earlier one of the same kind unless the earlier one had PREF, so
// HOME:1 then HOME:2 gives 2, and HOME;PREF:1 then HOME:2 gives 1. A number with two kinds fills
// both columns, and one without a kind goes to other. For ORG the last unit is the department:
// Acme;Sales;Dept2;Team3 stores Team3.
TEST_F(TwVCardTest, CardsReadIntoRows) {
    struct Case {
        const char* label;
        const char* card;  // the lines between BEGIN and END
        const char* row;
    } const cases[] = {
        {"department only", "ORG:;;Department", "dept=Department"},
        {"deepest unit", "ORG:Acme;Sales;Dept2;Team3", "company=Acme dept=Team3"},
        {"second home wins", "TEL;HOME:1\r\nTEL;HOME:2", "home=2"},
        {"preferred home stays", "TEL;HOME;PREF:1\r\nTEL;HOME:2", "home=1"},
        {"home and work", "TEL;HOME;WORK:123", "home=123 work=123"},
        {"untyped", "TEL:9\r\nTEL;FAX:8", "other=9 fax=8"},
        {"office", "TEL;WORK:1\r\nTEL;WORK;X-OFFICE:2", "work=1 office=2"},
        {"preferred mail", "EMAIL;PREF:a@x\r\nEMAIL:b@x", "mail=a@x"},
        {"typed phone", "TEL;TYPE=CELL:7", "cell=7"},
        // 2.1 knows no escapes but the one of a separator.
        {"backslashes of a 2.1 card", "NOTE:C:\\new\\, x\\;y", "note=C:\\new\\, x;y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(RowsOfCard(c.card), std::vector<std::string>{c.row});
    }
}

// Two work numbers would overwrite each other on reading, so the office number carries X-OFFICE to
// find its own column again.
TEST_F(TwVCardTest, PhonesAndDepartmentSurviveARoundTrip) {
    Sql("insert into people(last, dept, work, office) values ('Lee', 'Ops', '100', '200');");
    const std::string text = Export();
    // The company is null, yet its place and that of the first unit stay as empty parts. Without
    // them Ops would be the first part and would be read back as the company.
    EXPECT_NE(text.find("ORG:;;Ops\r\n"), std::string::npos);
    EXPECT_NE(text.find("TEL;WORK;X-OFFICE:200\r\n"), std::string::npos);
    Sql("delete from people;");
    TwVCard card;
    Import(text, card);
    EXPECT_EQ(Rows(), std::vector<std::string>{"last=Lee dept=Ops work=100 office=200"});
}

TEST_F(TwVCardTest, LaterVersionReadsTypesEscapesPhotoAndUtf8) {
    const std::string text = vcaltest::Fixture("card_v30.vcf");
    // Stops here on an empty fixture, so that the checks below do not fail for a reason that has
    // nothing to do with the parser.
    ASSERT_FALSE(text.empty());
    TwVCard card;
    Import(text, card);
    EXPECT_EQ(Rows(), std::vector<std::string>{"last=M\xC3\xBCller first=J\xC3\xBCrgen mail=jm@example.org "
                                                "company=A, B dept=Sales work=+49 30 555 cell=+49 170 1234 "
                                                "note=Line one\nLine two, with comma\\"});
    // The picture is looked up in the parsed tree, as the table has no column for it. Both ASSERTs
    // must come before the bytes are touched: the first guards the pointer, the second the kind of
    // value.
    const TwVNode* photo = card.GetObjects().at(0)->FindProperty("PHOTO");
    ASSERT_NE(photo, nullptr);
    ASSERT_EQ(photo->GetValueKind(), TwVValueKind::Bytes);
    // The fixture's picture is the sixty bytes 0, 1, 2 up to 59, so a lost, added or swapped byte
    // shows at once.
    std::vector<uint8_t> expected(60);
    for (size_t i = 0; i < expected.size(); ++i) expected[i] = static_cast<uint8_t>(i);
    EXPECT_EQ(std::vector<uint8_t>(photo->GetBytes(), photo->GetBytes() + photo->GetBytesSize()), expected);
}

// The parameters stand once on the line but hold for each part between the semicolons. In the code
// page case byte 0x81 is a u with diaeresis in IBM850, and it must come out right in both the last
// and the first name.
TEST_F(TwVCardTest, CharsetAndEncodingOfAStructuredLineApplyToEachPart) {
    struct Case {
        const char* label;
        const char* card;  // the lines between BEGIN and END
        const char* row;
    } const cases[] = {
        {"name in quoted-printable UTF-8", "N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:Nov=C3=A1k;Ji=C5=99=C3=AD",
         "last=Nov\xC3\xA1k first=Ji\xC5\x99\xC3\xAD"},
        {"organisation in UTF-8", "ORG;CHARSET=UTF-8:\xD0\x90\xD0\x91;\xD0\x92",
         "company=\xD0\x90\xD0\x91 dept=\xD0\x92"},
        {"name in a code page", "N;CHARSET=IBM850:M\x81ller;J\x81rgen", "last=M\xC3\xBCller first=J\xC3\xBCrgen"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::vector<std::string> rows = RowsOfCard(std::string("VERSION:2.1\r\n") + c.card);
        EXPECT_EQ(rows, std::vector<std::string>{c.row});
        // Written and read again, each part keeps its script.
        const std::string text = Export();
        // The second read is compared with the rows of the first, which were already checked
        // against the expected row.
        Sql("delete from people;");
        TwVCard again;
        Import(text, again);
        EXPECT_EQ(Rows(), rows) << text;
    }
}

// One fixture serves both ways: the export must equal it byte for byte, and reading it must give
// the row back. The semicolon inside the last name must not be taken for the one that separates
// last from first name.
TEST_F(TwVCardTest, SemicolonInANameSurvivesARoundTrip) {
    const std::string written = vcaltest::Fixture("name_semicolon.vcf");
    ASSERT_FALSE(written.empty());
    Sql("insert into people(last, first) values ('Smith; Jr', 'Ann');");
    EXPECT_EQ(Export(), written);
    Sql("delete from people;");
    TwVCard card;
    Import(written, card);
    EXPECT_EQ(Rows(), std::vector<std::string>{"last=Smith; Jr first=Ann"});
}

// Records the progress values it receives. It deletes itself when its last reference is released,
// so it has to be created with new and held through a binding::Reference, not placed on the stack.
class ProgressLog final : public XStatusIndicator {
public:
    void acquire() noexcept override { ++refs_; }
    void release() noexcept override {
        if (--refs_ == 0) delete this;
    }
    // Offers no interface at all. The output is cleared so that a caller does not go on with a
    // reference it held before.
    bool queryInterface(binding::InterfaceKey, binding::Reference<binding::XInterface>& out) override {
        out.Clear();
        return false;
    }
    binding::RemoteObject* castTo(const binding::ClassRecord*) override { return nullptr; }
    void setText(const binding::UString&) override {}
    void setValue(int32_t value) override { values.push_back(value); }
    // Values in the order they arrived. The test may read them after the import because its own
    // reference keeps the object alive.
    std::vector<int32_t> values;

private:
    int refs_ = 0;
};

// Two cards with ten TEL lines each are followed by a calendar. The expected values are 1 and 2:
// progress moves once per card and not per property, and the calendar brings neither a step nor a
// row.
TEST_F(TwVCardTest, ProgressCountsCardsAgainstProperties) {
    std::string text;
    for (int card = 0; card < 2; ++card) {
        text += "BEGIN:VCARD\r\n";
        for (int i = 0; i < 10; ++i) text += "TEL:" + std::to_string(i) + "\r\n";
        text += "END:VCARD\r\n";
    }
    text += "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nEND:VCALENDAR\r\n";
    TwVCard card;
    // Parsing and importing are called separately here, since the progress is set between the two
    // and the Import helper does both in one go.
    ASSERT_TRUE(card.ParseMemory(text.data(), static_cast<uint32_t>(text.size())));
    binding::Reference<ProgressLog> log(new ProgressLog);
    card.SetProgress(log, u"", 20, 0);
    ASSERT_EQ(card.ImportIntoAddressBook(), db::DbStatus::kOk);
    EXPECT_EQ(log->values, (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(Rows().size(), 2u);
}

TEST_F(TwVCardTest, HostileColumnIsRefusedAndTheTableStays) {
    // Setting 13 maps fields to columns. The quote in this column name would close a quoted
    // identifier in a statement, so the name has to be refused before any SQL is built from it.
    SetSetting(13, "LastName:x\"; DROP TABLE people; --");
    Sql("insert into people(last) values ('Keep');");
    TwVCard card;
    // The entry for LastName still exists, only with an empty column name, which is why the
    // pointer can be followed here.
    EXPECT_TRUE(card.FindMapping(u"LastName")->ColumnName.IsEmpty());
    // Nothing mapped: a clear refusal, no statement.
    EXPECT_EQ(card.ExportAddressBook(), db::DbStatus::kNoColumn);
    EXPECT_EQ(Rows(), std::vector<std::string>{"last=Keep"});

    SetSetting(13, kColumns);
    // Setting 150 names the database and the table, separated by ";". The table name ends at the
    // next semicolon, so what follows "people" is dropped and does not become part of the name.
    SetSetting(150, "book;people; drop table people");
    TwVCard table;
    EXPECT_EQ(table.GetTable(), binding::UString(u"people"));
    // The settings change again, so a new card object is made for each try. A quote in the table
    // name and a path step in the database name are both refused with kBadName, and the row
    // inserted at the start must still be there afterwards.
    SetSetting(150, "book;people\"");
    TwVCard quoted;
    EXPECT_EQ(quoted.ExportAddressBook(), db::DbStatus::kBadName);
    SetSetting(150, "../book;people");
    TwVCard escaped;
    EXPECT_EQ(escaped.ExportAddressBook(), db::DbStatus::kBadName);
    EXPECT_EQ(Rows(), std::vector<std::string>{"last=Keep"});
}

// The mail value would end a string literal and start a second statement if it were pasted into
// the SQL text. Stored character for character, it shows that it travelled as a value.
TEST_F(TwVCardTest, ValuesAreBoundNotSpliced) {
    const std::string text = "BEGIN:VCARD\r\nEMAIL:x');DROP TABLE people;--\r\nEND:VCARD\r\n";
    TwVCard card;
    Import(text, card);
    EXPECT_EQ(Rows(), std::vector<std::string>{"mail=x');DROP TABLE people;--"});
}

// Wraps lines in BEGIN and END. The end argument is used for these two lines only, so the lines
// passed in must bring their own line ends, the last one too, or END:VCARD would be glued to the
// last value.
std::string Card(const std::string& lines, const char* end = "\r\n") {
    std::string text = "BEGIN:VCARD" + std::string(end) + lines;
    return text + "END:VCARD" + end;
}

// An empty value is skipped before the preference rule is applied. If an empty EMAIL;PREF counted
// as preferred, the plain address after it would be turned away and the mail column would stay
// empty.
TEST_F(TwVCardTest, EmptyValuesNeverReplaceStoredOnes) {
    ExpectRowsAndRoundTrip({
        {"empty work number", Card("N:Lee\r\nTEL;WORK:555\r\nTEL;WORK:\r\n"), {"last=Lee work=555"}},
        {"empty mail slot", Card("N:Lee\r\nEMAIL;INTERNET:ann@example.org\r\nEMAIL;INTERNET:\r\n"),
         {"last=Lee mail=ann@example.org"}},
        {"empty preferred mail locks nothing", Card("N:Lee\r\nEMAIL;PREF;INTERNET:\r\nEMAIL;INTERNET:a@x.org\r\n"),
         {"last=Lee mail=a@x.org"}},
        {"empty preferred home locks nothing", Card("N:Lee\r\nTEL;HOME;PREF:\r\nTEL;HOME:123\r\n"),
         {"last=Lee home=123"}},
        {"empty note", Card("N:Lee\r\nNOTE:keep\r\nNOTE:\r\n"), {"last=Lee note=keep"}},
    });
}

// From 3.0 on a fold vanishes with its blank, so "12" and " 345" give 12345, where a 2.1 card
// would keep the space. The VERSION line comes after the folded line here, so the choice cannot be
// made from the lines read up to the fold.
TEST_F(TwVCardTest, LaterCardsUnfoldByAVersionLineThatComesLast) {
    ExpectRowsAndRoundTrip({
        {"postal code folded", Card("N:Lee\r\nADR;TYPE=HOME:;;1 Main St;Springfield;;12\r\n 345;US\r\nVERSION:3.0\r\n"),
         {"last=Lee street=1 Main St city=Springfield zip=12345"}},
        {"fold inside a UTF-8 character",
         Card("N:Lee\r\nNOTE:\xD0\x9F\xD1\x80\xD0\r\n \xB8\xD0\xB2\xD0\xB5\xD1\x82\r\nVERSION:4.0\r\n"),
         {"last=Lee note=\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"}},
    });
}

// The text in UTF-16 of the given byte order, with or without a mark.
std::string Utf16(std::string_view utf8, bool bigEndian, bool mark) {
    // The mark is put in as an ordinary first unit, so it is written in the same byte order as the
    // text and tells a reader which order that is.
    std::u16string units = mark ? u"\uFEFF" : u"";
    for (size_t at = 0; at < utf8.size();) {
        // Moves "at" past the character it returns, which is why the loop has no step of its own.
        const char32_t c = tools::NextCodePoint(utf8, at);
        if (c > 0xFFFF) {
            // Characters above U+FFFF take two units. For U+1F600 the rest after subtracting
            // 0x10000 is 0xF600: its upper bits give 0xD83D and its lower ten bits 0xDE00.
            units += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            units += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            units += static_cast<char16_t>(c);
        }
    }
    std::string bytes;
    for (const char16_t u : units) {
        const char high = static_cast<char>(u >> 8), low = static_cast<char>(u & 0xFF);
        bytes += bigEndian ? high : low;
        bytes += bigEndian ? low : high;
    }
    return bytes;
}

TEST_F(TwVCardTest, Utf16FilesAreRead) {
    // The note is an emoji outside the first 65536 characters, so each case also covers a
    // surrogate pair.
    const std::string card =
        Card("VERSION:2.1\r\nN:M\xC3\xBCller;J\xC3\xBCrgen\r\nTEL;HOME:1\r\nNOTE:\xF0\x9F\x98\x80\r\n");
    const std::vector<std::string> row = {
        "last=M\xC3\xBCller first=J\xC3\xBCrgen home=1 note=\xF0\x9F\x98\x80"};
    // Without a mark the byte order has to be told from the text itself. The same row is expected
    // in all four cases.
    ExpectRowsAndRoundTrip({
        {"little endian with mark", Utf16(card, false, true), row},
        {"big endian with mark", Utf16(card, true, true), row},
        {"little endian", Utf16(card, false, false), row},
        {"big endian", Utf16(card, true, false), row},
    });
}

// A 2.1 card's fold becomes a space, except where it splits a character:
// there the character is joined whole.
TEST_F(TwVCardTest, AFoldOfA21CardJoinsACharacterItSplits) {
    // In the first case the line ends after D1 80, a whole character, so the fold leaves a space.
    // In the second it ends with D0, which still needs a following byte, so B8 is joined to it
    // directly. The third cuts a three-byte character after its second byte, and no CHARSET says
    // that it is UTF-8.
    ExpectRowsAndRoundTrip({
        {"fold between characters", Card("VERSION:2.1\r\nN:Lee\r\nNOTE;CHARSET=UTF-8:\xD0\x9F\xD1\x80\r\n \xD0\xB8\r\n"),
         {"last=Lee note=\xD0\x9F\xD1\x80 \xD0\xB8"}},
        {"fold inside a character", Card("VERSION:2.1\r\nN:Lee\r\nNOTE;CHARSET=UTF-8:\xD0\x9F\xD1\x80\xD0\r\n \xB8\r\n"),
         {"last=Lee note=\xD0\x9F\xD1\x80\xD0\xB8"}},
        {"fold inside a character without a set", Card("VERSION:2.1\r\nN:Lee\r\nNOTE:\xE6\x97\r\n \xA5\xE6\x9C\xAC\r\n"),
         {"last=Lee note=\xE6\x97\xA5\xE6\x9C\xAC"}},
    });
}

// What a stored card drops is named with the card: a picture, and a text
// field's value in BASE64. Every card left out is named, however many.
TEST_F(TwVCardTest, WhatACardDropsIsNamedForEveryCard) {
    TwVCard card;
    // The empty line after each BASE64 value marks its end in a 2.1 card. The name is still
    // stored, so dropping a property does not drop its card.
    Import(Card("VERSION:2.1\r\nN:Lee\r\nPHOTO;ENCODING=BASE64;TYPE=GIF:AAECAwQF\r\n\r\n"
                "NOTE;ENCODING=BASE64:SGVsbG8=\r\n\r\n"),
           card);
    EXPECT_EQ(Rows(), std::vector<std::string>{"last=Lee"});
    EXPECT_EQ(card.GetLeftOut(),
              (std::vector<std::string>{
                  "card 1: its PHOTO was left out: the address book keeps no pictures or sounds",
                  "card 1: its NOTE was left out: it is binary (BASE64), and the address book keeps text"}));

    // None of these cards holds a field the book knows, so each one is left out. With 150 of them,
    // a list cut off at a round number such as 100 would be noticed.
    std::string empty;
    for (int i = 0; i < 150; ++i) empty += Card("X-FOO:1\r\n");
    TwVCard many;
    Import(empty, many);
    ASSERT_EQ(many.GetLeftOut().size(), 150u);
    // Calling rfind with position 0 tests whether the text starts with these words. Cards are
    // counted from 1, so the last one is card 150.
    EXPECT_EQ(many.GetLeftOut().back().rfind("card 150 not imported", 0), 0u);
}

// A lone surrogate in a UTF-16 file reads as U+FFFD, and is named.
TEST_F(TwVCardTest, ALoneSurrogateIsNamed) {
    // The lone unit is given as the bytes 00 D8 with an explicit length, because a plain literal
    // would end at its zero byte. The last piece has no mark, since a mark in the middle of the
    // text would be read as a character. The "b" after the surrogate is no second half, so the
    // surrogate stays alone.
    const std::string text = Utf16("BEGIN:VCARD\r\nVERSION:2.1\r\nN:Lee\r\nNOTE:a", false, true) +
                             std::string("\x00\xD8", 2) +  // U+D800 alone
                             Utf16("b\r\nEND:VCARD\r\n", false, false);
    TwVCard card;
    Import(text, card);
    // The literal is split before "b" because b is a hex digit and would otherwise be read as part
    // of the escape.
    EXPECT_EQ(Rows(), std::vector<std::string>{"last=Lee note=a\xEF\xBF\xBD" "b"});
    ASSERT_EQ(card.GetParseProblems().size(), 1u);
    EXPECT_EQ(card.GetParseProblems()[0].line, 4);
    EXPECT_EQ(card.GetParseProblems()[0].text,
              "a lone UTF-16 surrogate was read as U+FFFD, the character that stands for one that cannot be read");
    EXPECT_EQ(card.GetParseNotes(), 1u);
}

TEST_F(TwVCardTest, CrCrLfEndsOneLine) {
    // If the first CR ended a line of its own, an empty line would stand between NOTE and its
    // continuation, and the fold or the soft break would be lost. The 2.1 fold keeps its space,
    // giving "one two", while the soft break leaves nothing, giving "onetwo".
    ExpectRowsAndRoundTrip({
        {"folded line", Card("VERSION:2.1\r\r\nN:Lee\r\r\nNOTE:one\r\r\n two\r\r\n", "\r\r\n"),
         {"last=Lee note=one two"}},
        {"soft line break", Card("N:Lee\r\r\nNOTE;ENCODING=QUOTED-PRINTABLE:one=\r\r\ntwo\r\r\nTEL:5\r\r\n", "\r\r\n"),
         {"last=Lee other=5 note=onetwo"}},
    });
}

TEST_F(TwVCardTest, CharsetsAreReadByName) {
    const char* kTable = "last=\xE8\xA1\xA8 first=\xE5\xA4\xAA\xE9\x83\x8E";  // Shift_JIS 0x95 0x5C, 0x91 0xBE 0x98 0x59
    // In Shift_JIS the second byte of a character can be 0x5C, the ASCII backslash. Read before
    // decoding, 95 5C and the ";" after it would look like an escaped separator, and both names
    // would run together. The 3.0 case has such a byte right before a real escape, so the comma
    // must lose its backslash and the character must stay whole.
    ExpectRowsAndRoundTrip({
        {"second byte 0x5C before a separator", Card("N;CHARSET=SHIFT_JIS:\x95\x5C;\x91\xBE\x98\x59\r\n"), {kTable}},
        {"in quoted-printable", Card("N;CHARSET=Shift_JIS;ENCODING=QUOTED-PRINTABLE:=95\\;=91=BE=98Y\r\n"), {kTable}},
        {"escapes read after decoding", Card("VERSION:3.0\r\nN:Lee\r\nNOTE;CHARSET=SHIFT_JIS:\x95\x5C\\, x\r\n"),
         {"last=Lee note=\xE8\xA1\xA8, x"}},
        {"ISO-8859-2", Card("N;CHARSET=ISO-8859-2:Ko\xB3odziej;Jan\r\n"), {"last=Ko\xC5\x82odziej first=Jan"}},
        {"KOI8-R", Card("N;CHARSET=KOI8-R:\xE9\xD7\xC1\xCE\xCF\xD7\r\n"),
         {"last=\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD\xD0\xBE\xD0\xB2"}},
    });
}

TEST_F(TwVCardTest, AnUnknownCharsetIsReadAsLatin1AndNamed) {
    TwVCard card;
    const std::string text = Card("N:Lee\r\nNOTE;CHARSET=X-NOPE:caf\xE9\r\nTITLE;CHARSET=x-nope:b\r\n");
    Import(text, card);
    EXPECT_EQ(Rows(), std::vector<std::string>{"last=Lee note=caf\xC3\xA9"});
    ASSERT_EQ(card.GetParseProblems().size(), 1u);
    EXPECT_EQ(card.GetParseProblems()[0].line, 3);
    EXPECT_NE(card.GetParseProblems()[0].text.find("X-NOPE"), std::string::npos);
    EXPECT_EQ(card.GetParseNotes(), 1u);
}

TEST_F(TwVCardTest, OnlyStoredCardsAreCounted) {
    // FN alone fills the last name, so the card is stored as "last=Ann Lee". The second case
    // expects no rows and an inserted count of zero.
    ExpectRowsAndRoundTrip({
        {"formatted name only", Card("VERSION:3.0\r\nFN:Ann Lee\r\n"), {"last=Ann Lee"}},
        {"nothing the book holds", Card("VERSION:2.1\r\nX-FOO:1\r\n"), {}},
    });

    Sql("delete from people;");
    TwVCard card;
    // Three cards in one file: the second has nothing to store and is listed as left out under its
    // own place in the file, card 2. In the third, N takes precedence over FN, so the name is
    // split into Lee and Ann.
    Import(Card("FN:Ann Lee\r\n") + Card("X-FOO:1\r\n") + Card("FN:Ann Lee\r\nN:Lee;Ann\r\n"), card);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"last=Ann Lee", "last=Lee first=Ann"}));
    EXPECT_EQ(card.GetInsertedCount(), 2u);
    ASSERT_EQ(card.GetLeftOut().size(), 1u);
    EXPECT_EQ(card.GetLeftOut()[0].rfind("card 2 not imported", 0), 0u) << card.GetLeftOut()[0];

    // Without a column for the last name the whole name has nowhere to go.
    SetSetting(13, "FirstName:first;EMail:mail");
    Sql("delete from people;");
    TwVCard unmapped;
    Import(Card("FN:Ann Lee\r\n"), unmapped);
    EXPECT_TRUE(Rows().empty());
    EXPECT_EQ(unmapped.GetInsertedCount(), 0u);
    EXPECT_EQ(unmapped.GetLeftOut().size(), 1u);
}

TEST_F(TwVCardTest, QuotedParametersKeepTheirColonsAndSemicolons) {
    // Quotes hide colons and semicolons from the search for the end of a parameter. The type "a:b"
    // is no known kind, so its number goes to other. A comma inside quotes still separates types,
    // so "voice,home" makes a home number.
    ExpectRowsAndRoundTrip({
        {"colon in a type", Card("N:Lee\r\nTEL;TYPE=\"a:b\",PREF:555\r\n"), {"last=Lee other=555"}},
        {"quoted list of types", Card("N:Lee\r\nTEL;TYPE=\"voice,home\":+1 555\r\n"), {"last=Lee home=+1 555"}},
        {"colon and semicolon in a label", Card("N:Lee\r\nEMAIL;X-LABEL=\"Office: main; 2\":o@example.org\r\n"),
         {"last=Lee mail=o@example.org"}},
    });
}

TEST_F(TwVCardTest, SoftBreaksInsideCodesSplitNothing) {
    const char* kRow = "last=\xD0\xA1\xD0\xB8 first=Ann";
    // All three breaks fall inside the code =B8, the second byte of a character that began with
    // D0. In the last case one "=" serves as both the start of the code and the soft break, and B8
    // must still become a byte and not the two letters.
    ExpectRowsAndRoundTrip({
        {"break after a code's =", Card("N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=D0=A1=D0==\r\nB8;Ann\r\n"), {kRow}},
        {"break after a code's first digit",
         Card("N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=D0=A1=D0=B=\r\n8;Ann\r\n"), {kRow}},
        {"a code's = as the break", Card("N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=D0=A1=D0=\r\nB8;Ann\r\n"), {kRow}},
    });
}

TEST_F(TwVCardTest, SoftBreaksBeforeTextStayBreaks) {
    // The counterpart of the test above: A1 looks like the digits of a code, but no character is
    // waiting for a byte, as "Flat " is plain text and C3 A9 is complete. So the "=" is only a
    // break, and A1 stays text.
    ExpectRowsAndRoundTrip({
        {"without a set", Card("N:Lee\r\nNOTE;ENCODING=QUOTED-PRINTABLE:Flat =\r\nA1\r\n"), {"last=Lee note=Flat A1"}},
        {"in UTF-8", Card("N:Lee\r\nNOTE;CHARSET=UTF-8;QUOTED-PRINTABLE:=C3=A9=\r\nA1\r\n"),
         {"last=Lee note=\xC3\xA9" "A1"}},
    });
}

TEST_F(TwVCardTest, ReadingQuirksOfOtherWriters) {
    // The fax cases depend on the rule that a later number replaces an earlier one: if HOME;FAX:2
    // counted as a home number, it would overwrite the 1 stored before it.
    ExpectRowsAndRoundTrip({
        // 8-bit text without CHARSET: UTF-8 where it is valid UTF-8.
        {"2.1 card in UTF-8", Card("VERSION:2.1\r\nN:M\xC3\xBCller;J\xC3\xBCrgen\r\n"),
         {"last=M\xC3\xBCller first=J\xC3\xBCrgen"}},
        // A fax number of a kind is no voice number of that kind.
        {"home fax after home voice", Card("N:Lee\r\nTEL;HOME;VOICE:1\r\nTEL;HOME;FAX:2\r\n"), {"last=Lee home=1 fax=2"}},
        {"work fax before work voice", Card("N:Lee\r\nTEL;WORK:3\r\nTEL;FAX;WORK:4\r\n"), {"last=Lee work=3 fax=4"}},
        // An empty parameter stands for nothing.
        {"empty parameter before the colon", Card("N:Lee\r\nADR;HOME;PREF;:;;Main St;Town\r\n"),
         {"last=Lee street=Main St city=Town"}},
        {"empty parameter between two", Card("N:Lee\r\nTEL;;WORK:5\r\n"), {"last=Lee work=5"}},
    });
    // Text that is not UTF-8 stays code 1.
    EXPECT_EQ(RowsOfCard("VERSION:2.1\r\nN:M\xFCller"), std::vector<std::string>{"last=M\xC3\xBCller"});
}

TEST_F(TwVCardTest, AParameterWithAnEmptyValueKeepsItsLine) {
    // The parameter ends right after its "=", at the colon or the next semicolon. The rest of the
    // line must still be read: the value itself, and in the phone case the kinds on both sides of
    // the empty parameter.
    ExpectRowsAndRoundTrip({
        {"a note", Card("VERSION:2.1\r\nN:Lee\r\nNOTE;name=:lead-climber\r\n"), {"last=Lee note=lead-climber"}},
        {"a phone", Card("VERSION:2.1\r\nN:Lee\r\nTEL;WORK;X-LABEL=;VOICE:555\r\n"), {"last=Lee work=555"}},
        {"a name", Card("VERSION:2.1\r\nN;LANGUAGE=:Lee;Ann\r\n"), {"last=Lee first=Ann"}},
    });
}

// A ";" of a plain value separates nothing where the value is one text,
// written or not as "\;".
TEST_F(TwVCardTest, SemicolonsInPlainValuesSurviveARoundTrip) {
    // Unlike N, ORG and ADR, these fields hold a single text, so even a semicolon at the very end
    // belongs to the value. In the quoted-printable case =0A becomes a line break in the stored
    // note.
    ExpectRowsAndRoundTrip({
        {"blanks on both sides", Card("VERSION:2.1\r\nN:Lee\r\nNOTE:semicolon ; semicolon\r\n"),
         {"last=Lee note=semicolon ; semicolon"}},
        {"a blank after", Card("VERSION:2.1\r\nN:Lee\r\nNOTE:field; even\r\n"), {"last=Lee note=field; even"}},
        {"a last one", Card("VERSION:2.1\r\nN:Lee\r\nNOTE:ends;\r\n"), {"last=Lee note=ends;"}},
        {"in quoted-printable", Card("VERSION:2.1\r\nN:Lee\r\nNOTE;ENCODING=QUOTED-PRINTABLE:Call; then=0Awrite;\r\n"),
         {"last=Lee note=Call; then\nwrite;"}},
        {"escaped", Card("VERSION:2.1\r\nN:Lee\r\nNOTE:a\\; b\r\n"), {"last=Lee note=a; b"}},
        {"in a phone number", Card("VERSION:2.1\r\nN:Lee\r\nTEL;WORK:555 1234; ext. 2\r\n"),
         {"last=Lee work=555 1234; ext. 2"}},
    });
}

// 8-bit text without a set that cannot be Windows-1252 makes the card's
// text Mac Roman, as Palm Desktop for Mac writes it; the report says so.
// Other cards of the file keep their own reading.
TEST_F(TwVCardTest, TextThatCannotBeWindows1252IsReadAsMacRoman) {
    // Windows-1252 has no character at 0x8D, 0x8F, 0x90 and 0x81, so one of them decides for the
    // whole card. In the second case 0x9F in the name would be valid Windows-1252, but the note's
    // 0x90 and 0x8F make it a u with diaeresis from Mac Roman. The UTF-8 name in the last case
    // keeps its own reading even though the note beside it is Mac Roman.
    ExpectRowsAndRoundTrip({
        {"a byte Windows-1252 lacks", Card("VERSION:2.1\r\nN:Lee\r\nNOTE:Gar\x8Don\r\n"),
         {"last=Lee note=Gar\xC3\xA7on"}},
        {"the card's other text follows", Card("VERSION:2.1\r\nN:M\x9Fller;J\x9Frgen\r\nNOTE:\x90t\x8F\r\n"),
         {"last=M\xC3\xBCller first=J\xC3\xBCrgen note=\xC3\xAAt\xC3\xA8"}},
        {"but not the file's other cards", Card("N:M\xFCller\r\n") + Card("N:\x81ngstr\x9Am\r\n"),
         {"last=M\xC3\xBCller", "last=\xC3\x85ngstr\xC3\xB6m"}},
        {"UTF-8 stays", Card("N:Caf\xC3\xA9\r\nNOTE:Gar\x8Don\r\n"), {"last=Caf\xC3\xA9 note=Gar\xC3\xA7on"}},
    });
    const std::pair<std::string, std::vector<TwVParser::Problem>> cases[] = {
        {Card("VERSION:2.1\r\nN:M\x9Fller\r\nNOTE:Gar\x8Don\r\n"),
         {{3, "card \"M\xC3\xBCller\": its text without a character set cannot be Windows-1252 and was read as "
              "Mac Roman"}}},
        {Card("VERSION:2.1\r\nN:M\xFCller\r\nNOTE:\x9F\r\n"), {}},
    };
    for (const auto& [text, problems] : cases) {
        SCOPED_TRACE(text);
        Sql("delete from people;");
        TwVCard card;
        Import(text, card);
        // Must be an ASSERT, as the loop below indexes the card's list by the size of the expected
        // one.
        ASSERT_EQ(card.GetParseProblems().size(), problems.size());
        for (size_t i = 0; i < problems.size(); ++i) {
            EXPECT_EQ(card.GetParseProblems()[i].line, problems[i].line);
            EXPECT_EQ(card.GetParseProblems()[i].text, problems[i].text);
        }
        EXPECT_EQ(card.GetParseNotes(), problems.size());
    }
}

// Text without a set that is not UTF-8 is read card by card in the set that
// reads all of it, and the guess is named: a set the file names elsewhere,
// else the one of Shift_JIS, GB18030, Big5 and EUC-KR its text reads best
// in, else Windows-1252 (the default, not named), else Mac Roman. Latin
// words with accents stay Latin, however their bytes pair up.
TEST_F(TwVCardTest, UnnamedTextIsReadCardByCardInTheSetThatReadsItWhole) {
    // 小西 一弘, シンビアン株式会社 in Shift_JIS.
    const std::string japanese = Card(
        "VERSION:2.1\r\nN:\x8F\xAC\x90\xBC;\x88\xEA\x8D\x4F\r\n"
        "ORG:\x83\x56\x83\x93\x83\x72\x83\x41\x83\x93\x8A\x94\x8E\xAE\x89\xEF\x8E\xD0\r\n");
    const char* const japaneseRow =
        "last=\xE5\xB0\x8F\xE8\xA5\xBF first=\xE4\xB8\x80\xE5\xBC\x98 company=\xE3\x82\xB7\xE3\x83\xB3\xE3\x83\x93"
        "\xE3\x82\xA2\xE3\x83\xB3\xE6\xA0\xAA\xE5\xBC\x8F\xE4\xBC\x9A\xE7\xA4\xBE";
    // The card is named with the first name before the last, already decoded in the set that was
    // guessed.
    const std::string japaneseNote =
        "card \"\xE4\xB8\x80\xE5\xBC\x98 \xE5\xB0\x8F\xE8\xA5\xBF\": its text without a character set was read as "
        "Shift_JIS";
    // The second KOI8-R name would also pass as Windows-1252, byte for byte, so only the set named
    // by the card before it leads to the right reading. In the Latin case E7 followed by "o" has
    // the form of a Shift_JIS pair, yet the card must stay Latin and bring no note. The last case
    // holds three cards in three sets, so a guess made once for the whole file would fail.
    const NotedCase cases[] = {
        {"Shift_JIS", japanese, {japaneseRow}, {japaneseNote}},
        {"a Windows-1252 card beside it", japanese + Card("N:M\xFCller;J\xFCrgen\r\n"),
         {japaneseRow, "last=M\xC3\xBCller first=J\xC3\xBCrgen"}, {japaneseNote}},
        {"a set another card names", Card("N;CHARSET=KOI8-R:\xE9\xD7\xC1\xCE\xCF\xD7\r\n") +
                                         Card("N:\xF0\xC5\xD4\xD2\xCF\xD7\r\n"),
         {"last=\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD\xD0\xBE\xD0\xB2",
          "last=\xD0\x9F\xD0\xB5\xD1\x82\xD1\x80\xD0\xBE\xD0\xB2"},
         {"card \"\xD0\x9F\xD0\xB5\xD1\x82\xD1\x80\xD0\xBE\xD0\xB2\": its text without a character set was read as "
          "KOI8-R, a set the file names elsewhere"}},
        // Latin text whose bytes happen to pair up as Shift_JIS stays Latin.
        {"Latin pairs", Card("N:Fran\xE7ois;Ren\xE9\r\nNOTE:don\x92t\r\n"),
         {"last=Fran\xC3\xA7ois first=Ren\xC3\xA9 note=don\xE2\x80\x99t"}, {}},
        {"Latin pairs two in a row",
         Card("N:Poh\xE9n\xE9gamook;Qu\xE9" "b\xE9" "cois\r\nNOTE:a\xE4\xE5\xE6\xE0" "b\r\n"),
         {"last=Poh\xC3\xA9n\xC3\xA9gamook first=Qu\xC3\xA9" "b\xC3\xA9" "cois "
          "note=a\xC3\xA4\xC3\xA5\xC3\xA6\xC3\xA0" "b"},
         {}},
        // 张 伟, 北京科技有限公司; 陳 大文, 中華電信股份有限公司; 김 민수, 삼성전자.
        // One card each, read each in its own set.
        {"GB18030, Big5 and EUC-KR",
         Card("N:\xD5\xC5;\xCE\xB0\r\nORG:\xB1\xB1\xBE\xA9\xBF\xC6\xBC\xBC\xD3\xD0\xCF\xDE\xB9\xAB\xCB\xBE\r\n") +
             Card("N:\xB3\xAF;\xA4j\xA4\xE5\r\n"
                  "ORG:\xA4\xA4\xB5\xD8\xB9q\xABH\xAA\xD1\xA5\xF7\xA6\xB3\xAD\xAD\xA4\xBD\xA5q\r\n") +
             Card("N:\xB1\xE8;\xB9\xCE\xBC\xF6\r\nORG:\xBB\xEF\xBC\xBA\xC0\xFC\xC0\xDA\r\n"),
         {"last=\xE5\xBC\xA0 first=\xE4\xBC\x9F company=\xE5\x8C\x97\xE4\xBA\xAC\xE7\xA7\x91\xE6\x8A\x80\xE6\x9C\x89"
          "\xE9\x99\x90\xE5\x85\xAC\xE5\x8F\xB8",
          "last=\xE9\x99\xB3 first=\xE5\xA4\xA7\xE6\x96\x87 company=\xE4\xB8\xAD\xE8\x8F\xAF\xE9\x9B\xBB\xE4\xBF\xA1"
          "\xE8\x82\xA1\xE4\xBB\xBD\xE6\x9C\x89\xE9\x99\x90\xE5\x85\xAC\xE5\x8F\xB8",
          "last=\xEA\xB9\x80 first=\xEB\xAF\xBC\xEC\x88\x98 company=\xEC\x82\xBC\xEC\x84\xB1\xEC\xA0\x84\xEC\x9E\x90"},
         {"card \"\xE4\xBC\x9F \xE5\xBC\xA0\": its text without a character set was read as GB18030",
          "card \"\xE5\xA4\xA7\xE6\x96\x87 \xE9\x99\xB3\": its text without a character set was read as Big5",
          "card \"\xEB\xAF\xBC\xEC\x88\x98 \xEA\xB9\x80\": its text without a character set was read as EUC-KR"}},
    };
    ExpectRowsNotesAndRoundTrip(cases);
}

// A 2.1 card's AGENT is a card of its own inside it: the outer card keeps
// every line after it, and the agent is stored as a card of its own, named.
// A NUL byte cuts no value: it is left out, and named.
TEST_F(TwVCardTest, EmbeddedCardsAndNulBytesCostNoValue) {
    // Agents are stored after the card that holds them, the innermost first: One, Three, Two. The
    // notes follow the order in which the inner cards end, so the one about Two comes before the
    // one about One. The NUL case needs the s suffix, as a plain literal would be cut at its first
    // zero byte. NUL bytes are counted per property, and a decoded =00 counts as well.
    const NotedCase cases[] = {
        {"an agent",
         Card("VERSION:2.1\r\nN:Outer;Ann\r\nAGENT:\r\nBEGIN:VCARD\r\nVERSION:2.1\r\nN:Agent;Bob\r\nTEL;WORK:111\r\n"
              "END:VCARD\r\nTEL;HOME:555\r\nEMAIL;INTERNET:ann@example.org\r\n"),
         {"last=Outer first=Ann mail=ann@example.org home=555", "last=Agent first=Bob work=111"},
         {"card \"Ann Outer\": its AGENT card was read as a card of its own: card \"Bob Agent\""}},
        {"an agent's agent",
         Card("N:One\r\nAGENT:\r\nBEGIN:VCARD\r\nN:Two\r\nAGENT:\r\nBEGIN:VCARD\r\nN:Three\r\nEND:VCARD\r\n"
              "NOTE:two\r\nEND:VCARD\r\nNOTE:one\r\n"),
         {"last=One note=one", "last=Three", "last=Two note=two"},
         {"card \"Two\": its AGENT card was read as a card of its own: card \"Three\"",
          "card \"One\": its AGENT card was read as a card of its own: card \"Two\""}},
        {"NUL bytes", Card("N:Nul\0Byte;Card\r\nNOTE:a\0b\0\r\n"s),
         {"last=NulByte first=Card note=ab"},
         {"card \"Card NulByte\": a NUL byte in N was left out",
          "card \"Card NulByte\": 2 NUL bytes in NOTE were left out"}},
        {"a NUL in quoted-printable", Card("N:Lee\r\nNOTE;ENCODING=QUOTED-PRINTABLE:x=00y\r\n"),
         {"last=Lee note=xy"}, {"card \"Lee\": a NUL byte in NOTE was left out"}},
    };
    ExpectRowsNotesAndRoundTrip(cases);
}

}  // namespace
