// The database stand-in: names from settings are checked before they reach a
// file path or a statement, and one execute runs one read-only statement.
#include "platform/db/connection.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/db/identifiers.h"
#include "platform/db/workspace.h"

namespace {

namespace fs = std::filesystem;

TEST(DbNamesTest, IdentifiersAndDataSources) {
    struct Case {
        const char* name;
        bool identifier;
        // An identifier starts with a letter or underscore, so "9x" fails. A data source name is
        // only a file name: blanks, quotes and semicolons pass, while the empty name, "..", both
        // slashes and a line break do not.
        bool dataSource;
    } const cases[] = {
        {"people", true, true},      {"_x9", true, true},   {"9x", false, true},
        {"a b", false, true},        {"x\"; DROP TABLE t; --", false, true},
        {"", false, false},          {"a/b", false, false}, {"..", false, false},
        {"a\\b", false, false},      {"a\nb", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(db::IsIdentifier(c.name), c.identifier);
        EXPECT_EQ(db::IsDataSourceName(c.name), c.dataSource);
    }
    // A keyword passes the identifier check, so it is the quotes that let it serve as a name in a
    // statement.
    EXPECT_EQ(db::QuoteIdentifier("select"), "\"select\"");
}

// Gives each test a fresh folder holding addressbook/book.sqlite with a table t of one row, a =
// '1' and b = '2'. The row counts expected below start from that one row.
class DbConnectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's
        // folder.
        folder = fs::temp_directory_path() / ("db_test_" + std::to_string(::getpid()));
        fs::create_directories(folder / "addressbook");
        // The file is made with SQLite directly, so the fixture does not depend on the classes
        // under test.
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open((folder / "addressbook" / "book.sqlite").c_str(), &raw), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(raw, "create table t(a, b); insert into t values ('1', '2');", nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(raw);
    }
    void TearDown() override { fs::remove_all(folder); }

    fs::path folder;
};

TEST_F(DbConnectionTest, DataSourceIsAPlainNameInTheFolder) {
    const db::Workspace workspace(folder);
    std::unique_ptr<db::Connection> connection;
    // Joined to the folder, this path would lead back to the existing book file, so only the name
    // check can refuse it.
    EXPECT_EQ(workspace.OpenDatabase("../addressbook/book", connection), db::DbStatus::kBadName);
    EXPECT_EQ(workspace.OpenDatabase("missing", connection), db::DbStatus::kOpenFailed);
    // SQLite creates a missing file by default; opening must not leave an empty database behind.
    EXPECT_FALSE(fs::exists(folder / "addressbook" / "missing.sqlite"));
    ASSERT_EQ(workspace.OpenDatabase("book", connection), db::DbStatus::kOk);

    std::unique_ptr<db::RowSet> rows;
    EXPECT_EQ(connection->Execute("select a from t; drop table t", db::RowSet::kRead, rows),
              db::DbStatus::kManyStatements);
    // A single statement that writes gets the same status as two statements, so kManyStatements
    // does not always mean there were several.
    EXPECT_EQ(connection->Execute("delete from t", db::RowSet::kRead, rows), db::DbStatus::kManyStatements);
    EXPECT_EQ(connection->Execute("select nope from t", db::RowSet::kRead, rows), db::DbStatus::kBadStatement);
    // A closing semicolon does not count as a second statement. Columns are numbered from 0 in the
    // order selected, so "a" is column 1 here.
    ASSERT_EQ(connection->Execute("select \"b\",\"a\" from \"t\";", db::RowSet::kRead, rows), db::DbStatus::kOk);
    ASSERT_TRUE(rows->MoveFirst());
    EXPECT_EQ(rows->FindColumn("a"), 1);
    EXPECT_EQ(rows->GetText(1), "1");
    EXPECT_EQ(rows->GetText(5), std::nullopt);
    EXPECT_EQ(rows->MoveToInsertRow(), db::DbStatus::kWrongMode);
    EXPECT_FALSE(rows->MoveNext());
}

// A made table is empty and takes rows; an existing file keeps its rows,
// and names that are not plain never reach a statement or a path.
TEST_F(DbConnectionTest, CreateTableMakesAnEmptyTableOnce) {
    const db::Workspace workspace(folder);
    const std::string_view columns[] = {"a", "b"};
    const std::string_view badColumns[] = {"a", "b\" text); drop table t; --"};
    EXPECT_EQ(workspace.CreateTable("../x", "people", columns), db::DbStatus::kBadName);
    EXPECT_EQ(workspace.CreateTable("book", "t t", columns), db::DbStatus::kBadName);
    // The quote in the second name would end a quoted identifier and let the rest run as SQL. One
    // bad column refuses the whole call.
    EXPECT_EQ(workspace.CreateTable("book", "people", badColumns), db::DbStatus::kBadName);
    EXPECT_EQ(workspace.CreateTable("book", "people", {}), db::DbStatus::kBadName);
    ASSERT_EQ(workspace.CreateTable("fresh", "people", columns), db::DbStatus::kOk);
    // The table exists already, which is reported as success; the row read at the end shows that
    // it was not made anew.
    ASSERT_EQ(workspace.CreateTable("book", "t", columns), db::DbStatus::kOk);

    std::unique_ptr<db::Connection> fresh;
    ASSERT_EQ(workspace.OpenDatabase("fresh", fresh), db::DbStatus::kOk);
    std::unique_ptr<db::RowSet> none;
    ASSERT_EQ(fresh->Execute("select a, b from people", db::RowSet::kRead, none), db::DbStatus::kOk);
    EXPECT_FALSE(none->MoveFirst());
    std::unique_ptr<db::Connection> book;
    ASSERT_EQ(workspace.OpenDatabase("book", book), db::DbStatus::kOk);
    std::unique_ptr<db::RowSet> kept;
    ASSERT_EQ(book->Execute("select a from t", db::RowSet::kRead, kept), db::DbStatus::kOk);
    ASSERT_TRUE(kept->MoveFirst());
    EXPECT_EQ(kept->GetText(0), "1");
}

// The address book is the user's own, private as the configuration's
// other files: its folder, its file and the engine's journals beside it,
// and an older file that was open to others.
TEST_F(DbConnectionTest, AMadeTableIsReadableByItsOwnerAlone) {
    // Masks the file type away and keeps the permission bits. A missing file gives -1, which
    // matches no expected mode.
    const auto mode = [](const fs::path& path) {
        struct stat info {};
        return ::stat(path.c_str(), &info) == 0 ? static_cast<int>(info.st_mode & 0777) : -1;
    };
    const std::string_view columns[] = {"a", "b"};
    // The config folder does not exist yet, so CreateTable has to make it along with the file.
    const db::Workspace fresh(folder / "config");
    ASSERT_EQ(fresh.CreateTable("contacts", "people", columns), db::DbStatus::kOk);
    const fs::path file = fresh.GetDataSourcePath("contacts");
    EXPECT_EQ(mode(file.parent_path()), 0700);
    EXPECT_EQ(mode(file), 0600);
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &raw), SQLITE_OK);
    // Write-ahead logging creates the -wal and -shm files beside the database. SQLite removes them
    // when the last connection closes, so their modes are read before the close.
    ASSERT_EQ(sqlite3_exec(raw, "pragma journal_mode=wal; insert into people values ('1', '2');", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    EXPECT_EQ(mode(file.string() + "-wal"), 0600);
    EXPECT_EQ(mode(file.string() + "-shm"), 0600);
    sqlite3_close(raw);

    // The fixture made this file with the process's default permissions, so CreateTable must
    // tighten it even though the table is already there.
    const db::Workspace older(folder);
    ASSERT_EQ(older.CreateTable("book", "t", columns), db::DbStatus::kOk);
    EXPECT_EQ(mode(older.GetDataSourcePath("book")), 0600);
}

TEST_F(DbConnectionTest, InsertRowStoresOnlyTheColumnsGiven) {
    std::unique_ptr<db::Connection> connection;
    ASSERT_EQ(db::Workspace(folder).OpenDatabase("book", connection), db::DbStatus::kOk);
    std::unique_ptr<db::RowSet> rows;
    // For inserts the query names the columns to fill, and SetText counts in its order: 0 is b and
    // 1 is a.
    ASSERT_EQ(connection->Execute("select b, a from t", db::RowSet::kInsert, rows), db::DbStatus::kOk);
    // A row set opened for inserting offers no rows to read, although the table has one.
    EXPECT_FALSE(rows->MoveFirst());
    ASSERT_EQ(rows->MoveToInsertRow(), db::DbStatus::kOk);
    // The apostrophe must arrive as data; pasted into a statement it would end the literal.
    ASSERT_EQ(rows->SetText(0, "it's"), db::DbStatus::kOk);
    EXPECT_EQ(rows->SetText(2, "x"), db::DbStatus::kNoColumn);
    ASSERT_EQ(rows->InsertRow(), db::DbStatus::kOk);

    std::unique_ptr<db::RowSet> check;
    // Column a was never set and so is NULL. The condition leaves out the fixture's row, whose a
    // is '1'.
    ASSERT_EQ(connection->Execute("select a, b from t where a is null", db::RowSet::kRead, check), db::DbStatus::kOk);
    ASSERT_TRUE(check->MoveFirst());
    // NULL reads as no value, which differs from an empty text.
    EXPECT_EQ(check->GetText(0), std::nullopt);
    EXPECT_EQ(check->GetText(1), "it's");
}

// Success says a row was stored: a row given no value is refused, and the
// next one is stored as usual.
TEST_F(DbConnectionTest, AnInsertRowWithoutValuesIsRefused) {
    std::unique_ptr<db::Connection> connection;
    ASSERT_EQ(db::Workspace(folder).OpenDatabase("book", connection), db::DbStatus::kOk);
    std::unique_ptr<db::RowSet> rows;
    ASSERT_EQ(connection->Execute("select a, b from t", db::RowSet::kInsert, rows), db::DbStatus::kOk);
    ASSERT_EQ(rows->MoveToInsertRow(), db::DbStatus::kOk);
    EXPECT_EQ(rows->InsertRow(), db::DbStatus::kEmptyRow);
    // The refused row is over, so the next one begins with its own MoveToInsertRow.
    ASSERT_EQ(rows->MoveToInsertRow(), db::DbStatus::kOk);
    ASSERT_EQ(rows->SetText(1, "3"), db::DbStatus::kOk);
    EXPECT_EQ(rows->InsertRow(), db::DbStatus::kOk);

    std::unique_ptr<db::RowSet> count;
    ASSERT_EQ(connection->Execute("select count(*) from t", db::RowSet::kRead, count), db::DbStatus::kOk);
    ASSERT_TRUE(count->MoveFirst());
    // The fixture's row plus the one stored; the refused row left nothing.
    EXPECT_EQ(count->GetText(0), "2");
}

// A batch of inserts is one transaction: another reader sees none of its
// rows until it ends, and a row set that never ends it stores none.
TEST_F(DbConnectionTest, InsertsOfABatchAreStoredTogether) {
    // Counts through a connection of its own, which sees only committed rows. Any failure gives
    // -1, so it cannot pass for a count.
    const auto Count = [this] {
        sqlite3* raw = nullptr;
        sqlite3_stmt* statement = nullptr;
        int count = -1;
        if (sqlite3_open_v2((folder / "addressbook" / "book.sqlite").c_str(), &raw, SQLITE_OPEN_READONLY, nullptr) ==
                SQLITE_OK &&
            sqlite3_prepare_v2(raw, "select count(*) from t", -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW) {
            count = sqlite3_column_int(statement, 0);
        }
        // The statement goes first, since sqlite3_close refuses a connection with statements still
        // open. Both calls accept null, so the failure paths can share them.
        sqlite3_finalize(statement);
        sqlite3_close(raw);
        return count;
    };
    std::unique_ptr<db::Connection> connection;
    ASSERT_EQ(db::Workspace(folder).OpenDatabase("book", connection), db::DbStatus::kOk);
    // An ASSERT leaves only the function it stands in, so a failure here ends the lambda and the
    // test goes on to its own checks.
    const auto Insert = [&](db::RowSet& rows, int count) {
        for (int i = 0; i < count; ++i) {
            ASSERT_EQ(rows.MoveToInsertRow(), db::DbStatus::kOk);
            ASSERT_EQ(rows.SetText(0, std::to_string(i)), db::DbStatus::kOk);
            ASSERT_EQ(rows.InsertRow(), db::DbStatus::kOk);
        }
    };
    {
        std::unique_ptr<db::RowSet> rows;
        ASSERT_EQ(connection->Execute("select a from t", db::RowSet::kInsert, rows), db::DbStatus::kOk);
        ASSERT_EQ(rows->BeginInserts(), db::DbStatus::kOk);
        Insert(*rows, 3);
        // Three rows are written but not committed, so the other reader still sees one; after
        // EndInserts it sees 1 + 3 = 4.
        EXPECT_EQ(Count(), 1);
        ASSERT_EQ(rows->EndInserts(), db::DbStatus::kOk);
        EXPECT_EQ(Count(), 4);
    }
    {
        // This row set is destroyed at the end of the block without EndInserts, so its two rows
        // are rolled back and the count stays 4.
        std::unique_ptr<db::RowSet> rows;
        ASSERT_EQ(connection->Execute("select a from t", db::RowSet::kInsert, rows), db::DbStatus::kOk);
        ASSERT_EQ(rows->BeginInserts(), db::DbStatus::kOk);
        Insert(*rows, 2);
    }
    EXPECT_EQ(Count(), 4);
    // A row set that reads takes no batch.
    std::unique_ptr<db::RowSet> reading;
    ASSERT_EQ(connection->Execute("select a from t", db::RowSet::kRead, reading), db::DbStatus::kOk);
    EXPECT_EQ(reading->BeginInserts(), db::DbStatus::kWrongMode);
}

TEST_F(DbConnectionTest, AReadOnlyConnectionReadsButStoresNothing) {
    std::unique_ptr<db::Connection> connection;
    ASSERT_EQ(db::Workspace(folder).OpenDatabase("book", connection, db::DbAccess::kReadOnly), db::DbStatus::kOk);
    std::unique_ptr<db::RowSet> rows;
    // Preparing a row succeeds even here; the refusal comes only from InsertRow, so callers must
    // check that status.
    ASSERT_EQ(connection->Execute("select a from t", db::RowSet::kInsert, rows), db::DbStatus::kOk);
    ASSERT_EQ(rows->MoveToInsertRow(), db::DbStatus::kOk);
    ASSERT_EQ(rows->SetText(0, "3"), db::DbStatus::kOk);
    EXPECT_NE(rows->InsertRow(), db::DbStatus::kOk);

    ASSERT_EQ(connection->Execute("select count(*) from t", db::RowSet::kRead, rows), db::DbStatus::kOk);
    ASSERT_TRUE(rows->MoveFirst());
    EXPECT_EQ(rows->GetText(0), "1");
}

TEST_F(DbConnectionTest, ARowSetStandsOnARowByNumber) {
    const db::Workspace workspace(folder);
    std::unique_ptr<db::Connection> connection;
    ASSERT_EQ(workspace.OpenDatabase("book", connection), db::DbStatus::kOk);
    std::unique_ptr<db::RowSet> rows;
    ASSERT_EQ(connection->Execute("select * from (select 'x' as a union all select 'y' union all select 'z') order by a",
                                  db::RowSet::kRead, rows),
              db::DbStatus::kOk);
    const struct {
        uint64_t index;
        // The jumps go backwards as well as forwards, and the last case follows two misses, so a
        // miss must not spoil the row set.
        const char* value;  // null: no row there
    } cases[] = {{2, "z"}, {0, "x"}, {1, "y"}, {3, nullptr}, {1000, nullptr}, {1, "y"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(rows->MoveToRow(c.index), c.value != nullptr);
        // Running past the end is an ordinary answer, kept apart from a move that failed with an
        // error.
        EXPECT_FALSE(rows->LastMoveFailed());
        // After a miss no value is given, not the text of the row visited before.
        EXPECT_EQ(rows->GetText(0), c.value != nullptr ? std::optional<std::string>(c.value) : std::nullopt);
    }
}

}  // namespace
