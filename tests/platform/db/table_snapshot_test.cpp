// A table shown from an address: the address names one identifier table of
// an absolute file, only the workspace's own files count as data sources,
// and a snapshot reads without writing, within its caps.
#include "platform/db/table_snapshot.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <iterator>
#include <fstream>
#include <optional>
#include <string>

#include "platform/db/table_address.h"
#include "platform/db/workspace.h"

namespace {

namespace fs = std::filesystem;

// Each accepted address also makes the round trip: MakeTableAddress must rebuild the very text
// that was parsed, so the two functions have to change together. A refused address gives an empty
// optional.
TEST(DbTableAddressTest, OnlyAFileAndAnIdentifierTable) {
    struct Case {
        const char* text;
        const char* path;  // null: refused
        const char* table;
    } const cases[] = {
        {"file:///home/a/addressbook/people.sqlite#db:Table;contacts", "/home/a/addressbook/people.sqlite",
         "contacts"},
        {"file:///x#y/b.sqlite#db:Table;t", "/x#y/b.sqlite", "t"},  // the last "#" starts the part
        {"file:///b.sqlite#db:Table;t;drop", nullptr, nullptr},
        {"file:///b.sqlite#db:Table;\"t\"", nullptr, nullptr},
        {"file:///b.sqlite#db:Table;", nullptr, nullptr},
        {"file:///b.sqlite#db:Query;t", nullptr, nullptr},
        {"file:///b.sqlite", nullptr, nullptr},
        {"file://b.sqlite#db:Table;t", nullptr, nullptr},  // no absolute path
        {"file://#db:Table;t", nullptr, nullptr},
        {"http://h/b.sqlite#db:Table;t", nullptr, nullptr},
        {".component:tw/cmbview", nullptr, nullptr},
        {"file:///b\n.sqlite#db:Table;t", nullptr, nullptr},
        {"", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<db::TableAddress> address = db::ParseTableAddress(c.text);
        // A wrong verdict ends the test here, so below this line a present address means the case
        // has a path and a table to compare.
        ASSERT_EQ(address.has_value(), c.path != nullptr);
        if (!address) continue;
        EXPECT_EQ(address->path, c.path);
        EXPECT_EQ(address->table, c.table);
        EXPECT_EQ(db::MakeTableAddress(*address), c.text);
    }
    // The path alone fills the cap. With the 8 characters before it and the 11 after it, the
    // address is 19 over, so it is refused for its length although its form is right.
    const std::string longPath(db::kMaxTableAddress, 'a');
    EXPECT_FALSE(db::ParseTableAddress("file:///" + longPath + "#db:Table;t"));
}

// The name is the file's name less its last extension, so "a.b.sqlite" gives "a.b". The path is
// resolved before it is compared: "/conf/x/../addressbook" counts as "/conf/addressbook", while a
// folder below that one does not.
TEST(DbTableAddressTest, OnlyTheWorkspacesOwnFilesAreDataSources) {
    const db::Workspace workspace("/conf");
    struct Case {
        const char* file;
        const char* name;  // null: none
    } const cases[] = {
        {"/conf/addressbook/people.sqlite", "people"},
        {"/conf/x/../addressbook/a.b.sqlite", "a.b"},
        {"/conf/addressbook/people.db", nullptr},
        {"/conf/addressbook/sub/people.sqlite", nullptr},
        {"/conf/people.sqlite", nullptr},
        {"/other/addressbook/people.sqlite", nullptr},
        {"/conf/addressbook/.sqlite", nullptr},
        {"conf/addressbook/people.sqlite", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::optional<std::string> name = workspace.FindDataSource(c.file);
        ASSERT_EQ(name.has_value(), c.name != nullptr);
        if (name) {
            EXPECT_EQ(*name, c.name);
        }
    }
}

class DbTableSnapshotTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test programs running at the same time out of each other's folder.
        folder = fs::temp_directory_path() / ("db_snapshot_test_" + std::to_string(::getpid()));
        fs::create_directories(folder);
        file = (folder / "book.sqlite").string();
        // Bob's NULL is there to show how a snapshot renders a missing value.
        Sql("create table people(first, last, mail);"
            "insert into people values ('Ann', 'Lee', 'ann@example.org');"
            "insert into people values ('Bob', NULL, 'bob@example.org');");
    }
    void TearDown() override { fs::remove_all(folder); }

    // Each call opens its own connection and closes it again, so none is still open on the file
    // when a snapshot reads it. The first call also creates the file, as sqlite3_open does by
    // default.
    void Sql(const std::string& sql) {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &raw), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(raw);
        sqlite3_close(raw);
    }

    fs::path folder;
    std::string file;
};

TEST_F(DbTableSnapshotTest, ReadsColumnsAndRowsAndLeavesTheFileAsItWas) {
    // Taken after SetUp has written the table, so a later difference can only come from the read.
    const auto before = fs::last_write_time(file);
    const auto size = fs::file_size(file);
    db::TableSnapshot snapshot;
    ASSERT_EQ(db::ReadTableSnapshot(file, "people", snapshot), db::DbStatus::kOk);
    EXPECT_EQ(snapshot.columns, (std::vector<std::string>{"first", "last", "mail"}));
    ASSERT_EQ(snapshot.rows.size(), 2u);
    EXPECT_EQ(snapshot.rows[0], (std::vector<std::string>{"Ann", "Lee", "ann@example.org"}));
    // NULL arrives as an empty text, so a row keeps one entry for each column.
    EXPECT_EQ(snapshot.rows[1], (std::vector<std::string>{"Bob", "", "bob@example.org"}));
    EXPECT_FALSE(snapshot.cut);
    EXPECT_EQ(fs::last_write_time(file), before);
    EXPECT_EQ(fs::file_size(file), size);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);  // no journal left
}

TEST_F(DbTableSnapshotTest, RefusalsLeaveTheSnapshotAlone) {
    {
        // The inner block closes the stream, which puts the text on disk before the file is read
        // as a database.
        std::ofstream junk(folder / "junk.sqlite");
        junk << "not a database, only text that looks like nothing";
    }
    struct Case {
        std::string path;
        const char* table;
        db::DbStatus status;
    } const cases[] = {
        {file, "people; drop table people", db::DbStatus::kBadName},
        {file, "missing", db::DbStatus::kBadStatement},
        {(folder / "missing.sqlite").string(), "people", db::DbStatus::kOpenFailed},
        {(folder / "junk.sqlite").string(), "people", db::DbStatus::kBadStatement},
    };
    // The junk file fails at the statement and not at the open because SQLite reads a file's
    // header only when it first needs the content.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        db::TableSnapshot snapshot;
        // A marker put in beforehand: a read that cleared or partly filled the snapshot before
        // failing would lose it.
        snapshot.columns = {"kept"};
        EXPECT_EQ(db::ReadTableSnapshot(c.path, c.table, snapshot), c.status);
        EXPECT_EQ(snapshot.columns, std::vector<std::string>{"kept"});
    }
    // A plain SQLite open would have created the missing file, so the read must open without
    // creating.
    EXPECT_FALSE(fs::exists(folder / "missing.sqlite"));
    db::TableSnapshot check;
    // Both rows are still there, so the "drop table" inside the refused name never ran.
    ASSERT_EQ(db::ReadTableSnapshot(file, "people", check), db::DbStatus::kOk);
    EXPECT_EQ(check.rows.size(), 2u);
}

TEST_F(DbTableSnapshotTest, RowsColumnsAndTextsAreCapped) {
    std::string columns;
    // Builds "c0, c1, c2" and so on, three columns more than a snapshot takes.
    for (size_t i = 0; i < db::kMaxSnapshotColumns + 3; ++i) columns += (i > 0 ? ", c" : "c") + std::to_string(i);
    // A field of "a" and "é"s (two bytes each), one byte past the cap.
    Sql("create table wide(" + columns + ");"
        "with recursive n(i) as (select 1 union all select i + 1 from n where i < " +
        std::to_string(db::kMaxSnapshotRows + 10) +
        ") insert into wide(c0, c1) select i, 'a' || replace(hex(zeroblob(" + std::to_string(db::kMaxSnapshotText / 2) +
        ")), '00', 'é') from n;");
    db::TableSnapshot snapshot;
    ASSERT_EQ(db::ReadTableSnapshot(file, "wide", snapshot), db::DbStatus::kOk);
    // One flag covers all the caps. Rows, columns and a text each go over here, so it does not
    // tell which of them cut.
    EXPECT_TRUE(snapshot.cut);
    EXPECT_EQ(snapshot.columns.size(), db::kMaxSnapshotColumns);
    ASSERT_EQ(snapshot.rows.size(), db::kMaxSnapshotRows);
    // The inserted numbers start at 1, so the last row kept holds the cap itself: the first rows
    // are kept and the ten beyond are dropped.
    EXPECT_EQ(snapshot.rows.back()[0], std::to_string(db::kMaxSnapshotRows));
    // With a cap of 8 the field would be "a" and four "é"s, 9 bytes. Cutting at 8 would split the
    // last "é", so the whole character goes and 7 bytes stay, one less than the cap.
    EXPECT_EQ(snapshot.rows[0][1].size(), db::kMaxSnapshotText - 1);  // whole characters only
    EXPECT_EQ(snapshot.rows[0][1].substr(snapshot.rows[0][1].size() - 2), "é");
}

}  // namespace
