// The database engine service: its default workspace opens the data sources
// of one configuration folder.
#pragma once

#include <filesystem>
#include <string_view>

#include "platform/db/workspace.h"

namespace db {

class DatabaseEngine {
public:
    static constexpr std::string_view kServiceName = "kelvarn.one.data.DatabaseEngine";
    static constexpr std::string_view kDefaultWorkspaceName = "DefaultWorkspace";

    explicit DatabaseEngine(std::filesystem::path configFolder) : workspace_(std::move(configFolder)) {}

    // QUORHOME when set and not empty, else $XDG_CONFIG_HOME/quorvel, else
    // ~/.config/quorvel.
    static std::filesystem::path DefaultConfigFolder();

    const Workspace& DefaultWorkspace() const noexcept { return workspace_; }

private:
    Workspace workspace_;
};

}  // namespace db
