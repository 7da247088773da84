#include "platform/db/workspace.h"

#include "platform/db/identifiers.h"

namespace db {

std::filesystem::path Workspace::GetDataSourcePath(std::string_view dataSource) const {
    return folder_ / "addressbook" / (std::string(dataSource) + ".sqlite");
}

DbStatus Workspace::OpenDatabase(std::string_view dataSource, std::unique_ptr<Connection>& out,
                                 DbAccess access) const {
    if (!IsDataSourceName(dataSource)) return DbStatus::kBadName;
    return Connection::Open(GetDataSourcePath(dataSource).string(), out, access);
}

}  // namespace db
