/*
 * Picks the configuration folder from the environment; an empty variable counts as unset for the
 * first two choices, and without HOME the path becomes relative to the working directory.
 */
#include "platform/db/database_engine.h"

#include <cstdlib>

namespace db {

std::filesystem::path DatabaseEngine::DefaultConfigFolder() {
    if (const char* home = std::getenv("QUORHOME"); home != nullptr && *home != '\0') return home;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && *xdg != '\0') {
        return std::filesystem::path(xdg) / "quorvel";
    }
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home != nullptr ? home : ".") / ".config" / "quorvel";
}

}  // namespace db
