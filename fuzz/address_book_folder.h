// A configuration folder of one fuzz run whose address book is the table
// "people" of addressbook/book.sqlite, its columns mapped as columns says;
// removed with the object. Refusals are expected by the thousand, so the
// diagnostics are silenced while it lives.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "core/values/TwLibraryServices.h"
#include "platform/gui/path_settings.h"
#include "platform/tools/diagnostics.h"
#include "platform/tools/path_settings.h"

class AddressBookFolder {
public:
    AddressBookFolder(const std::string& name, const std::string& columns)
        : folder(std::filesystem::temp_directory_path().string() + "/" + name + "-" + std::to_string(::getpid())),
          file(folder + "/addressbook/book.sqlite") {
        std::filesystem::create_directories(folder + "/addressbook");
        CreateResourceManager();
        gui::PathSettingsTable& settings = gui::PathSettingsTable::Get();
        settings.SetPath(gui::kPathConfiguration, folder);
        settings.SetPath(gui::kPathAddressBookSource, std::string("book;people"));
        settings.SetPath(gui::kPathAddressBookColumns, columns);
        tools::SetPathSettings(&settings);
        (void)tools::SetDiagnosticSink([](tools::DiagnosticLevel, std::string_view, std::string_view) {});
    }
    ~AddressBookFolder() {
        tools::SetPathSettings(nullptr);
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    }
    AddressBookFolder(const AddressBookFolder&) = delete;
    AddressBookFolder& operator=(const AddressBookFolder&) = delete;

    const std::string folder;
    const std::string file;
};
