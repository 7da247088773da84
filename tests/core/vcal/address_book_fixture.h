// An address book on a real SQLite file of one table "people", named to the
// vCard code through the path settings with its column mapping: statements
// against it and its rows read back as text.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/vcal/TwVCard.h"
#include "platform/tools/path_settings.h"

namespace vcaltest {

class AddressBookTest : public ::testing::Test {
protected:
    // columns: the table's columns, as "create table people(...)" takes
    // them; mapping: the vCard names' columns ("LastName:last;...").
    AddressBookTest(std::string prefix, std::string columns, std::string mapping)
        : prefix_(std::move(prefix)), columns_(std::move(columns)), mapping_(std::move(mapping)) {}

    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() / (prefix_ + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_ / "addressbook");
        file_ = (folder_ / "addressbook" / "book.sqlite").string();
        Sql("drop table if exists people; create table people(" + columns_ + ");");
        settings_.entries = {{21, folder_.string()}, {150, "book;people"}, {13, mapping_}};
        tools::SetPathSettings(&settings_);
    }
    void TearDown() override {
        tools::SetPathSettings(nullptr);
        std::filesystem::remove_all(folder_);
    }

    void Sql(const std::string& sql) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file_.c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
    }

    // Rows as "column=value" lists, in insertion order.
    std::vector<std::string> Rows() {
        std::vector<std::string> out;
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open(file_.c_str(), &db), SQLITE_OK);
        sqlite3_stmt* st = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, "select * from people order by rowid", -1, &st, nullptr), SQLITE_OK);
        while (sqlite3_step(st) == SQLITE_ROW) {
            std::string row;
            for (int i = 0; i < sqlite3_column_count(st); ++i) {
                if (sqlite3_column_type(st, i) == SQLITE_NULL) continue;
                row += std::string(row.empty() ? "" : " ") + sqlite3_column_name(st, i) + "=" +
                       reinterpret_cast<const char*>(sqlite3_column_text(st, i));
            }
            out.push_back(row);
        }
        sqlite3_finalize(st);
        sqlite3_close(db);
        return out;
    }

    // One path setting, changed for the rest of the case.
    void SetSetting(uint16_t entry, std::string value) { settings_.entries[entry] = std::move(value); }

    // The whole book as vCard text; empty when the export is refused.
    std::string Export() {
        TwVCard card;
        EXPECT_EQ(card.ExportAddressBook(), db::DbStatus::kOk);
        return card.WriteToMemory().value_or(std::string());
    }

private:
    class Settings final : public tools::PathSettings {
    public:
        std::optional<std::string> GetPath(uint16_t entry) const override {
            const auto found = entries.find(entry);
            return found == entries.end() ? std::nullopt : std::optional<std::string>(found->second);
        }
        std::map<uint16_t, std::string> entries;
    };

    std::string prefix_;
    std::string columns_;
    std::string mapping_;
    std::filesystem::path folder_;
    std::string file_;
    Settings settings_;
};

}  // namespace vcaltest
