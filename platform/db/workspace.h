// Opens databases by data-source name: a plain name stands for the file
// <folder>/addressbook/<name>.sqlite of the configuration folder.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/db/connection.h"

namespace db {

class Workspace {
public:
    explicit Workspace(std::filesystem::path configFolder) : folder_(std::move(configFolder)) {}

    // kBadName for a name with a path separator (or empty).
    [[nodiscard]] DbStatus OpenDatabase(std::string_view dataSource, std::unique_ptr<Connection>& out,
                                        DbAccess access = DbAccess::kReadWrite) const;
    std::filesystem::path GetDataSourcePath(std::string_view dataSource) const;
    // Makes the data source's file with an empty table of text columns when
    // the file is missing; an existing file is opened and gets the table only
    // when it lacks one of that name. kBadName for a name or column refused.
    [[nodiscard]] DbStatus CreateTable(std::string_view dataSource, std::string_view table,
                                       std::span<const std::string_view> columns) const;
    // The data source whose file file is (compared lexically normalised):
    // nothing for a file elsewhere or a name OpenDatabase would refuse.
    std::optional<std::string> FindDataSource(const std::filesystem::path& file) const;

private:
    std::filesystem::path folder_;
};

}  // namespace db
