// The address book as vCard on a real SQLite file: cards written from rows,
// rows inserted from cards, the phone and preference rules, and names from
// the settings that never reach a statement unchecked.
#include "core/vcal/TwVCard.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <map>
#include <unistd.h>
#include <string>
#include <vector>

#include "core/vcal/XStatusIndicator.h"
#include "platform/tools/path_settings.h"
#include "vcal_fixture.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kColumns =
    "LastName:last;FirstName:first;EMail:mail;Company:company;Department:dept;PhonePriv:home;"
    "PhoneComp:work;PhoneOffice:office;PhoneOther:other;Fax:fax;PhoneCell:cell;Note:note";

class Settings final : public tools::PathSettings {
public:
    std::optional<std::string> GetPath(uint16_t entry) const override {
        const auto found = entries.find(entry);
        if (found == entries.end()) return std::nullopt;
        return found->second;
    }
    std::map<uint16_t, std::string> entries;
};

class TwVCardTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("vcard_test_" + std::to_string(::getpid()));
        fs::create_directories(folder / "addressbook");
        file = (folder / "addressbook" / "book.sqlite").string();
        Sql("drop table if exists people; create table people(last, first, mail, company, dept, home, work,"
            " office, other, fax, cell, note);");
        settings.entries = {{21, folder.string()}, {150, "book;people"}, {13, kColumns}};
        tools::SetPathSettings(&settings);
    }
    void TearDown() override {
        tools::SetPathSettings(nullptr);
        fs::remove_all(folder);
    }

    void Sql(const std::string& sql) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
    }

    // Rows as "col=value" lists, in insertion order.
    std::vector<std::string> Rows() {
        std::vector<std::string> out;
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        sqlite3_stmt* st = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, "select * from people order by rowid", -1, &st, nullptr), SQLITE_OK);
        while (sqlite3_step(st) == SQLITE_ROW) {
            std::string row;
            for (int i = 0; i < sqlite3_column_count(st); ++i) {
                if (sqlite3_column_type(st, i) == SQLITE_NULL) continue;
                if (!row.empty()) row += " ";
                row += std::string(sqlite3_column_name(st, i)) + "=" +
                       reinterpret_cast<const char*>(sqlite3_column_text(st, i));
            }
            out.push_back(row);
        }
        sqlite3_finalize(st);
        sqlite3_close(db);
        return out;
    }

    std::string Export() {
        TwVCard card;
        EXPECT_EQ(card.ExportAddressBook(), db::DbStatus::kOk);
        return card.WriteToMemory().value_or("<refused>");
    }

    void Import(const std::string& text, TwVCard& card) {
        ASSERT_TRUE(card.ParseMemory(text.data(), static_cast<uint32_t>(text.size())));
        ASSERT_EQ(card.ImportIntoAddressBook(), db::DbStatus::kOk);
    }

    // The rows one card of these lines (between BEGIN and END) makes in the
    // emptied table.
    std::vector<std::string> RowsOfCard(const std::string& lines) {
        Sql("delete from people;");
        TwVCard card;
        Import("BEGIN:VCARD\r\n" + lines + "\r\nEND:VCARD\r\n", card);
        return Rows();
    }

    fs::path folder;
    std::string file;
    Settings settings;
};

TEST_F(TwVCardTest, RowWithNameAndMailGivesExactlyThoseLines) {
    Sql("insert into people(last, mail) values ('Smith', 'ann@example.org');");
    EXPECT_EQ(Export(),
              "BEGIN:VCARD\r\nPRODID:-//Tarnwell Labs, Inc.//NONSGML Quorvel 5.1//EN\r\nVERSION:2.1\r\n"
              "EMAIL;INTERNET:ann@example.org\r\nN:Smith\r\nEND:VCARD\r\n");
}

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

TEST_F(TwVCardTest, PhonesAndDepartmentSurviveARoundTrip) {
    Sql("insert into people(last, dept, work, office) values ('Lee', 'Ops', '100', '200');");
    const std::string text = Export();
    EXPECT_NE(text.find("ORG:;;Ops\r\n"), std::string::npos);
    EXPECT_NE(text.find("TEL;WORK;X-OFFICE:200\r\n"), std::string::npos);
    Sql("delete from people;");
    TwVCard card;
    Import(text, card);
    EXPECT_EQ(Rows(), std::vector<std::string>{"last=Lee dept=Ops work=100 office=200"});
}

TEST_F(TwVCardTest, LaterVersionReadsTypesEscapesPhotoAndUtf8) {
    const std::string text = vcaltest::Fixture("card_v30.vcf");
    ASSERT_FALSE(text.empty());
    TwVCard card;
    Import(text, card);
    EXPECT_EQ(Rows(), std::vector<std::string>{"last=M\xC3\xBCller first=J\xC3\xBCrgen mail=jm@example.org "
                                                "company=A, B dept=Sales work=+49 30 555 cell=+49 170 1234 "
                                                "note=Line one\nLine two, with comma\\"});
    const TwVNode* photo = card.GetObjects().at(0)->FindProperty("PHOTO");
    ASSERT_NE(photo, nullptr);
    ASSERT_EQ(photo->GetValueKind(), TwVValueKind::Bytes);
    std::vector<uint8_t> expected(60);
    for (size_t i = 0; i < expected.size(); ++i) expected[i] = static_cast<uint8_t>(i);
    EXPECT_EQ(std::vector<uint8_t>(photo->GetBytes(), photo->GetBytes() + photo->GetBytesSize()), expected);
}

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
        Sql("delete from people;");
        TwVCard again;
        Import(text, again);
        EXPECT_EQ(Rows(), rows) << text;
    }
}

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

class ProgressLog final : public XStatusIndicator {
public:
    void acquire() noexcept override { ++refs_; }
    void release() noexcept override {
        if (--refs_ == 0) delete this;
    }
    bool queryInterface(binding::InterfaceKey, binding::Reference<binding::XInterface>& out) override {
        out.Clear();
        return false;
    }
    binding::RemoteObject* castTo(const binding::ClassRecord*) override { return nullptr; }
    void setText(const binding::UString&) override {}
    void setValue(int32_t value) override { values.push_back(value); }
    std::vector<int32_t> values;

private:
    int refs_ = 0;
};

TEST_F(TwVCardTest, ProgressCountsCardsAgainstProperties) {
    std::string text;
    for (int card = 0; card < 2; ++card) {
        text += "BEGIN:VCARD\r\n";
        for (int i = 0; i < 10; ++i) text += "TEL:" + std::to_string(i) + "\r\n";
        text += "END:VCARD\r\n";
    }
    text += "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nEND:VCALENDAR\r\n";
    TwVCard card;
    ASSERT_TRUE(card.ParseMemory(text.data(), static_cast<uint32_t>(text.size())));
    binding::Reference<ProgressLog> log(new ProgressLog);
    card.SetProgress(log, u"", 20, 0);
    ASSERT_EQ(card.ImportIntoAddressBook(), db::DbStatus::kOk);
    EXPECT_EQ(log->values, (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(Rows().size(), 2u);
}

TEST_F(TwVCardTest, HostileColumnIsRefusedAndTheTableStays) {
    settings.entries[13] = "LastName:x\"; DROP TABLE people; --";
    Sql("insert into people(last) values ('Keep');");
    TwVCard card;
    EXPECT_TRUE(card.FindMapping(u"LastName")->ColumnName.IsEmpty());
    // Nothing mapped: a clear refusal, no statement.
    EXPECT_EQ(card.ExportAddressBook(), db::DbStatus::kNoColumn);
    EXPECT_EQ(Rows(), std::vector<std::string>{"last=Keep"});

    settings.entries[13] = kColumns;
    settings.entries[150] = "book;people; drop table people";
    TwVCard table;
    EXPECT_EQ(table.GetTable(), binding::UString(u"people"));
    settings.entries[150] = "book;people\"";
    TwVCard quoted;
    EXPECT_EQ(quoted.ExportAddressBook(), db::DbStatus::kBadName);
    settings.entries[150] = "../book;people";
    TwVCard escaped;
    EXPECT_EQ(escaped.ExportAddressBook(), db::DbStatus::kBadName);
    EXPECT_EQ(Rows(), std::vector<std::string>{"last=Keep"});
}

TEST_F(TwVCardTest, ValuesAreBoundNotSpliced) {
    const std::string text = "BEGIN:VCARD\r\nEMAIL:x');DROP TABLE people;--\r\nEND:VCARD\r\n";
    TwVCard card;
    Import(text, card);
    EXPECT_EQ(Rows(), std::vector<std::string>{"mail=x');DROP TABLE people;--"});
}

}  // namespace
