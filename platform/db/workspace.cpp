#include "platform/db/workspace.h"

#include "platform/db/identifiers.h"

namespace db {

std::filesystem::path Workspace::GetDataSourcePath(std::string_view dataSource) const {
    return folder_ / "addressbook" / (std::string(dataSource) + ".sqlite");
}

std::optional<std::string> Workspace::FindDataSource(const std::filesystem::path& file) const {
    const std::filesystem::path normal = file.lexically_normal();
    if (normal.extension() != ".sqlite") return std::nullopt;
    std::string name = normal.stem().string();
    if (!IsDataSourceName(name) || GetDataSourcePath(name).lexically_normal() != normal) return std::nullopt;
    return name;
}

DbStatus Workspace::OpenDatabase(std::string_view dataSource, std::unique_ptr<Connection>& out,
                                 DbAccess access) const {
    if (!IsDataSourceName(dataSource)) return DbStatus::kBadName;
    return Connection::Open(GetDataSourcePath(dataSource).string(), out, access);
}

}  // namespace db
