/*
 * Maps data-source names to files in one folder and back, and opens or creates those files. The
 * mapping itself checks nothing, so opening and creating check the name first. Creating builds the
 * whole statement before it touches the disk, so a refused column name leaves no folder or file
 * behind.
 */
#include "platform/db/workspace.h"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "platform/db/identifiers.h"

namespace db {

std::filesystem::path Workspace::GetDataSourcePath(std::string_view dataSource) const {
    return folder_ / "addressbook" / (std::string(dataSource) + ".sqlite");
}

std::optional<std::string> Workspace::FindDataSource(const std::filesystem::path& file) const {
    const std::filesystem::path normal = file.lexically_normal();
    if (normal.extension() != ".sqlite") return std::nullopt;
    std::string name = normal.stem().string();
    // Maps the name forward again and compares, so a file with a fitting name in another folder is
    // refused. Only the text of the paths counts: links are not resolved.
    if (!IsDataSourceName(name) || GetDataSourcePath(name).lexically_normal() != normal) return std::nullopt;
    return name;
}

DbStatus Workspace::CreateTable(std::string_view dataSource, std::string_view table,
                               std::span<const std::string_view> columns) const {
    if (!IsDataSourceName(dataSource) || !IsIdentifier(table) || columns.empty()) return DbStatus::kBadName;
    std::string statement = "create table if not exists " + QuoteIdentifier(table) + " (";
    for (size_t i = 0; i < columns.size(); ++i) {
        if (!IsIdentifier(columns[i])) return DbStatus::kBadName;
        statement += (i > 0 ? ", " : "") + QuoteIdentifier(columns[i]) + " text";
    }
    statement += ")";
    // Its folder is as private as the file.
    const std::filesystem::path folder = GetDataSourcePath(dataSource).parent_path();
    std::error_code error;
    std::filesystem::create_directories(folder.parent_path(), error);
    // Mode 0700 applies only to a folder made here: one already there passes as EEXIST and keeps
    // its mode, and parents made above get default permissions.
    if (error || (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)) return DbStatus::kOpenFailed;
    return Connection::Create(GetDataSourcePath(dataSource).string(), statement);
}

DbStatus Workspace::OpenDatabase(std::string_view dataSource, std::unique_ptr<Connection>& out,
                                 DbAccess access) const {
    if (!IsDataSourceName(dataSource)) return DbStatus::kBadName;
    return Connection::Open(GetDataSourcePath(dataSource).string(), out, access);
}

}  // namespace db
