// A configuration folder for the address-book tests: the client settings
// name a data source and table, loaded into the path settings the address
// book reads; the database is made with sqlite3 directly; diagnostics are
// recorded while the folder lives.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "client/session/TwClientFolders.h"
#include "platform/gui/path_settings.h"
#include "platform/tools/diagnostics.h"
#include "platform/tools/path_settings.h"
#include "tests/support/test_support.h"

namespace abtest {

inline constexpr char kMapping[] =
    "FirstName:first;LastName:last;EMail:mail;CalendarURL:url;InviteParticipant:invite";

class AddressBookFolder {
public:
    AddressBookFolder() : saved_(tools::GetPathSettings()) {
        std::filesystem::create_directories(folder_ / "addressbook");
        gui::PathSettingsTable::Get().SetPath(gui::kPathConfiguration, folder_.Text());
        tools::SetPathSettings(&gui::PathSettingsTable::Get());
        sink_ = tools::SetDiagnosticSink([this](tools::DiagnosticLevel, std::string_view, std::string_view text) {
            std::lock_guard guard(lock_);
            diagnostics_.emplace_back(text);
        });
        Sql("create table people(first, last, mail, url, invite)");
    }
    ~AddressBookFolder() {
        tools::SetDiagnosticSink(std::move(sink_));
        tools::SetPathSettings(saved_);
        gui::PathSettingsTable::Get().Reset();
    }
    AddressBookFolder(const AddressBookFolder&) = delete;
    AddressBookFolder& operator=(const AddressBookFolder&) = delete;

    bool IsValid() const { return folder_.IsValid(); }

    // Writes the client settings and loads them as the session does.
    void Configure(const std::string& source, const std::string& mapping = kMapping) {
        folder_.Write("tidewell.ini",
                      "[Client]\r\nAddressBookSource=" + source + "\r\nAddressBookMapping=" + mapping + "\r\n");
        LoadClientPathSettings();
    }

    // Runs sql on the data source's database, made when missing.
    void Sql(const std::string& sql, const std::string& source = "book") {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(Database(source).c_str(), &db), SQLITE_OK);
        char* error = nullptr;
        const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
        EXPECT_EQ(rc, SQLITE_OK) << (error != nullptr ? error : "");
        sqlite3_free(error);
        sqlite3_close(db);
    }
    // One row of people; a null column is NULL.
    void AddRow(const char* first, const char* last, const char* mail, const char* url, const char* invite) {
        std::string values;
        for (const char* v : {first, last, mail, url, invite}) {
            if (!values.empty()) values += ",";
            values += v == nullptr ? std::string("NULL") : "'" + std::string(v) + "'";
        }
        Sql("insert into people values (" + values + ")");
    }
    // The first column of the first row sql selects.
    std::string Scalar(const std::string& sql, const std::string& source = "book") {
        sqlite3* db = nullptr;
        std::string out;
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_open_v2(Database(source).c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
            sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW) {
            const unsigned char* text = sqlite3_column_text(statement, 0);
            out = text != nullptr ? reinterpret_cast<const char*>(text) : "";
        }
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return out;
    }
    std::string Database(const std::string& source) const {
        return (folder_ / "addressbook" / (source + ".sqlite")).string();
    }
    std::vector<std::string> Diagnostics() {
        std::lock_guard guard(lock_);
        return diagnostics_;
    }

private:
    test_support::TempFolder folder_{"twaddress"};
    const tools::PathSettings* saved_;
    tools::DiagnosticSink sink_;
    std::mutex lock_;
    std::vector<std::string> diagnostics_;  // guarded by lock_
};

}  // namespace abtest
