// The vCard commands over a real address book (SQLite) with scripted file
// dialogs: an empty book exports no card, a file without cards shows the
// message and leaves the book alone, a cancel does nothing, an export keeps
// the old file when it cannot finish, and the drop takes exactly its two
// arguments in order.
#include "client/scripting/ExecuteVCardCommand.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/values/TwLibraryServices.h"
#include "core/vcal/TwVCard.h"
#include "platform/binding/property_set.h"
#include "platform/binding/remote_object.h"
#include "platform/gui/test_hooks.h"
#include "platform/objmodel/database_cursor.h"
#include "platform/tools/path_settings.h"

namespace {

namespace fs = std::filesystem;
using binding::UString;

// Runs the vCard import, export and drop commands against a scratch SQLite address book and checks
// what they leave behind: rows, files, dialogs and message boxes. The settings class here answers
// path lookups from a map, with nullopt for an entry not set, and the fixture registers it so that
// the commands find the scratch book. A test queues the file dialog's answer, runs a command and
// then takes the logs. Some tests change the map between runs to point the command at a table that
// does not exist.
class Settings final : public tools::PathSettings {
public:
    std::optional<std::string> GetPath(uint16_t entry) const override {
        const auto found = entries.find(entry);
        if (found == entries.end()) return std::nullopt;
        return found->second;
    }
    std::map<uint16_t, std::string> entries;
};

// A drop target's database cursor over rows it does not own.
class DropTarget final : public binding::RemoteObject, public objmodel::XDatabaseCursor {
public:
    // The pointer is borrowed: the row cursor must live as long as this object is used.
    explicit DropTarget(db::RowCursor* rows) : rows_(rows) {}
    db::RowCursor* GetRowCursor() override { return rows_; }
    bool queryInterface(binding::InterfaceKey key, binding::Reference<binding::XInterface>& out) override {
        if (key == objmodel::DatabaseCursorKey()) {
            // The class has two bases, so the cast picks the cursor interface's own subobject.
            // Other keys go to RemoteObject.
            out.Set(static_cast<objmodel::XDatabaseCursor*>(this));
            return true;
        }
        return RemoteObject::queryInterface(key, out);
    }

private:
    db::RowCursor* rows_;
};

// Five lines with CRLF ends. The line number expected in the test of the counting box depends on
// that count.
constexpr char kCard[] = "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Doe;Jane\r\nEMAIL;INTERNET:jane@example.org\r\nEND:VCARD\r\n";

// Gives each test a fresh folder with an empty book, and drains logs left by an earlier test so
// that the counts start at zero.
class VCardCommandTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        gui::test::Enable();
        CreateResourceManager();
    }
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's
        // folder.
        folder_ = fs::temp_directory_path() / ("vcard_command_test_" + std::to_string(::getpid()));
        // SQLite creates a missing database file but not its folder, so the folder must exist
        // before the first Sql call.
        fs::create_directories(folder_ / "addressbook");
        book_ = (folder_ / "addressbook" / "book.sqlite").string();
        Sql("create table people(last, first, mail);");
        // The names must agree with the book made above: "book" with book.sqlite, "people" with
        // its table, and last, first and mail with the table's columns.
        settings_.entries = {{21, folder_.string()}, {150, "book;people"}, {13, "LastName:last;FirstName:first;EMail:mail"}};
        tools::SetPathSettings(&settings_);
        (void)gui::test::TakeFileDialogLog();
        (void)gui::test::TakeMessageBoxLog();
    }
    void TearDown() override {
        // The registered pointer refers to a member of this fixture, so it is withdrawn before the
        // fixture is destroyed.
        tools::SetPathSettings(nullptr);
        fs::remove_all(folder_);
    }

    void Sql(const std::string& sql) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(book_.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
    }
    // Counts through a connection of its own, so it sees what the command really stored in the
    // file, whatever the address-book setting says at that moment.
    int RowCount() {
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open(book_.c_str(), &db), SQLITE_OK);
        sqlite3_stmt* st = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, "select count(*) from people", -1, &st, nullptr), SQLITE_OK);
        EXPECT_EQ(sqlite3_step(st), SQLITE_ROW);
        const int n = sqlite3_column_int(st, 0);
        sqlite3_finalize(st);
        sqlite3_close(db);
        return n;
    }
    std::string File(const std::string& name, const std::string& text) {
        const std::string path = (folder_ / name).string();
        // Binary mode keeps the CRLF ends as given. The temporary stream closes at the end of the
        // statement, so the file is complete when the path is returned.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static void Run(const char16_t* command, const binding::Sequence& arguments = binding::Sequence()) {
        ExecuteVCardCommand(UString(command), arguments);
    }

    fs::path folder_;
    std::string book_;
    Settings settings_;
};

TEST_F(VCardCommandTest, ExportOfAnEmptyBookWritesNoCard) {
    const std::string path = (folder_ / "out.vcf").string();
    // The answer is queued first because the dialog opens and closes inside Run.
    gui::test::AnswerFileDialog(path);
    Run(kExportVCardCommand);
    const auto dialogs = gui::test::TakeFileDialogLog();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].style, 0x400040u);
    EXPECT_EQ(dialogs[0].filter, "vCard files (*.vcf)");
    EXPECT_EQ(dialogs[0].title, "Export vCards");
    ASSERT_TRUE(fs::exists(path));
    // An empty book still produces the file, only without a card in it.
    EXPECT_EQ(Read(path).find("BEGIN:VCARD"), std::string::npos);
}

TEST_F(VCardCommandTest, ExportWritesTheBookOverTheOldFile) {
    Sql("insert into people values('Doe', 'Jane', 'jane@example.org');");
    const std::string path = File("out.vcf", "old");
    gui::test::AnswerFileDialog(path);
    Run(kExportVCardCommand);
    EXPECT_NE(Read(path).find("jane@example.org"), std::string::npos);
    // No temporary file is left beside it.
    int files = 0;
    // The iterator does not descend, so the database inside addressbook is not seen and the folder
    // itself is not a regular file. That leaves out.vcf as the one file.
    for (const auto& entry : fs::directory_iterator(folder_)) files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1);
}

TEST_F(VCardCommandTest, AnExportThatCannotFinishKeepsTheOldFile) {
    Sql("insert into people values('Doe', 'Jane', 'jane@example.org');");
    // Targets that root cannot write either: a folder in the file's place,
    // and a path under /proc, where no file can be made.
    const fs::path folder = folder_ / "taken.vcf";
    fs::create_directories(folder);
    // A file inside the folder lets the check after the loop show that the folder's contents
    // survived the failed export.
    File("taken.vcf/old", "old");
    const struct {
        const char* what;
        std::string path;
        const char* reason;
    } cases[] = {
        {"a folder in the file's place", folder.string(), "(the path names a folder)"},
        {"a path under /proc", "/proc/vcard_command_test.vcf", "("},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        gui::test::AnswerFileDialog(c.path);
        Run(kExportVCardCommand);
        // Taking the log also empties it, so each pass counts only its own box.
        const auto boxes = gui::test::TakeMessageBoxLog();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].resId, 3945);
        EXPECT_NE(boxes[0].text.find(c.path), std::string::npos) << boxes[0].text;
        // For the /proc path the expected reason is just an opening bracket, so any bracketed
        // reason passes there.
        EXPECT_NE(boxes[0].text.find(c.reason), std::string::npos) << boxes[0].text;
        EXPECT_EQ(boxes[0].text.find("system error"), std::string::npos) << boxes[0].text;
    }
    EXPECT_EQ(Read((folder / "old").string()), "old");
    EXPECT_FALSE(fs::exists("/proc/vcard_command_test.vcf"));
    // No temporary file is left beside the folder.
    int entries = 0;
    // Everything but addressbook counts, which leaves taken.vcf alone. This must run before
    // out.vcf is written below, or the count would be 2.
    for (const auto& entry : fs::directory_iterator(folder_)) entries += entry.path().filename() != "addressbook" ? 1 : 0;
    EXPECT_EQ(entries, 1);

    // A folder without write rights keeps its file (root may write there).
    const std::string path = File("out.vcf", "old");
    if (::geteuid() != 0) {
        // Without write rights on the folder no new entry can be made in it, though the existing
        // out.vcf could still be overwritten in place. The expected "permission denied" thus rests
        // on the export making a new file first.
        fs::permissions(folder_, fs::perms::owner_read | fs::perms::owner_exec);
        gui::test::AnswerFileDialog(path);
        Run(kExportVCardCommand);
        // The rights come back before any check, since a failing ASSERT leaves the test and
        // TearDown could not empty a folder without write rights.
        fs::permissions(folder_, fs::perms::owner_all);
        EXPECT_EQ(Read(path), "old");
        const auto boxes = gui::test::TakeMessageBoxLog();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].text.find("(permission denied)"), std::string::npos) << boxes[0].text;
    }
    // The book that cannot be read does not touch the file either.
    settings_.entries[150] = "book;nosuchtable";
    gui::test::AnswerFileDialog(path);
    Run(kExportVCardCommand);
    EXPECT_EQ(Read(path), "old");
    const auto boxes = gui::test::TakeMessageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    // A book that cannot be read has its own message, 3944, apart from the 3945 of a target that
    // cannot be written.
    EXPECT_EQ(boxes[0].resId, 3944);
}

TEST_F(VCardCommandTest, AnImportThatFailsSaysWhyAndStoresNothing) {
    fs::create_directories(folder_ / "folder.vcf");
    // A sparse file past the limit: refused before anything is read.
    const std::string large = File("large.vcf", kCard);
    // The file still begins with a valid card and is one byte past the limit, so its size is what
    // gets it refused.
    fs::resize_file(large, kMaxVCardBytes + 1);
    const struct {
        const char* what;
        std::string path;
        std::string book;  // the address-book source setting
        uint16_t resId;
        const char* said;
    } cases[] = {
        {"a missing file", (folder_ / "none.vcf").string(), "book;people", 3940, "(no such file or folder)"},
        {"a folder", (folder_ / "folder.vcf").string(), "book;people", 3940, "(the path names a folder)"},
        {"a file past the limit", large, "book;people", 3941, "larger than 16 MB"},
        {"a book without its table", File("in.vcf", kCard), "book;nosuchtable", 3943, "0 of them were stored"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Set on every pass, so no case depends on the book that the one before it used.
        settings_.entries[150] = c.book;
        gui::test::AnswerFileDialog(c.path);
        Run(kImportVCardCommand);
        const auto boxes = gui::test::TakeMessageBoxLog();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].resId, c.resId);
        EXPECT_NE(boxes[0].text.find(c.said), std::string::npos) << boxes[0].text;
        // The count reads the people table directly, so it also holds for the case whose setting
        // names another table.
        EXPECT_EQ(RowCount(), 0);
    }
}

TEST_F(VCardCommandTest, ImportAddsCardsAndAFileWithoutCardsShowsTheMessage) {
    gui::test::AnswerFileDialog(File("in.vcf", kCard));
    Run(kImportVCardCommand);
    const auto dialogs = gui::test::TakeFileDialogLog();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].style, 0x40u);
    EXPECT_EQ(dialogs[0].title, "Import vCards");
    EXPECT_EQ(RowCount(), 1);
    const auto counted = gui::test::TakeMessageBoxLog();
    ASSERT_EQ(counted.size(), 1u);
    EXPECT_EQ(counted[0].text, "Imported: 1 address.");

    gui::test::AnswerFileDialog(File("none.vcf", "no cards here\r\n"));
    Run(kImportVCardCommand);
    const auto boxes = gui::test::TakeMessageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].resId, 607);
    // Still 1: the row from the first import stays and the second file adds nothing.
    EXPECT_EQ(RowCount(), 1);
}

// The box counts the rows stored, and names the card that gave none and the
// character set that was read as Latin-1.
TEST_F(VCardCommandTest, TheBoxCountsStoredCardsAndNamesWhatWasNot) {
    const std::string text = std::string(kCard) + "BEGIN:VCARD\r\nX-FOO:1\r\nEND:VCARD\r\n" +
                             "BEGIN:VCARD\r\nN;CHARSET=X-NOPE:Lee\r\nEND:VCARD\r\n";
    gui::test::AnswerFileDialog(File("in.vcf", text));
    Run(kImportVCardCommand);
    EXPECT_EQ(RowCount(), 2);
    const auto boxes = gui::test::TakeMessageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text,
              "Imported: 2 addresses.\n\nLeft out:\nline 10: character set X-NOPE unknown: its values read as "
              "Latin-1\ncard 2 not imported: none of its values has a field in the address book");
}

TEST_F(VCardCommandTest, CancelAndUnknownCommandsDoNothing) {
    Sql("insert into people values('Doe', 'Jane', 'jane@example.org');");
    Run(kImportVCardCommand);  // no answer: cancelled
    Run(kExportVCardCommand);
    // Both dialogs were opened and logged even though no answer was queued.
    EXPECT_EQ(gui::test::TakeFileDialogLog().size(), 2u);
    // Near misses of the real names: a changed letter case, a trailing space, a missing leading
    // dot and an empty name. None may open a dialog, so names have to match exactly.
    for (const char16_t* command : {u".rox:tw/ImportVCarD", u".rox:tw/ExportVCard ", u"rox:tw/DropVCard", u""}) {
        Run(command);
        EXPECT_TRUE(gui::test::TakeFileDialogLog().empty());
    }
    EXPECT_EQ(RowCount(), 1);
    EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());
}

TEST_F(VCardCommandTest, DropTakesExactlyItsTwoArgumentsInOrder) {
    TwVCard opener;
    // Declared before target, which borrows the cursor, so the row set is destroyed after it.
    std::unique_ptr<db::RowSet> rows;
    ASSERT_EQ(opener.OpenAddressBook(rows, false), db::DbStatus::kOk);
    const auto target = tools::Make<DropTarget>(rows.get());

    binding::NamedValue text;
    text.name = UString(u"vCardStream");
    const std::string card = kCard;
    // The length comes from the string, so the terminating null of kCard is not part of the
    // stream.
    text.value.SetSequence(binding::Sequence(binding::ByteType(), card.data(), card.size()));
    binding::NamedValue cursor;
    cursor.name = UString(u"dbCursor");
    cursor.value.SetInterface(binding::Reference<binding::XInterface>(static_cast<objmodel::XDatabaseCursor*>(target.get())));
    const auto Arguments = [](std::vector<binding::NamedValue> values) {
        return binding::Sequence(binding::NamedValueType(), values.data(), values.size());
    };

    // Swapped order, a third argument and a missing cursor are each refused without storing a row.
    // The same two values in the right order then add one, which shows that the values themselves
    // were good.
    Run(kDropVCardCommand, Arguments({cursor, text}));
    Run(kDropVCardCommand, Arguments({text, cursor, cursor}));
    Run(kDropVCardCommand, Arguments({text}));
    EXPECT_EQ(RowCount(), 0);
    Run(kDropVCardCommand, Arguments({text, cursor}));
    EXPECT_EQ(RowCount(), 1);
}

}  // namespace
