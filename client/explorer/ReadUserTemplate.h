// The template of a user made in the explorer: "defuser.txt" in the
// configuration folder, one object record read over a default TwResource
// that grants no right (IsAdministrator and MayRemoveForeignItems 0: only
// the new user's dialog makes him an administrator), given a fresh uid.
#pragma once

#include <string>

#include "core/items/TwResource.h"

// False, out untouched, when the configuration folder has no template.
bool ReadUserTemplate(TwResource& out);
// The same from the file at path.
bool ReadUserTemplate(const std::string& path, TwResource& out);
