// The template of a user made in the explorer: "defuser.txt" in the
// configuration folder, one object record read over a default TwResource
// that makes nobody an administrator (IsAdministrator 0: only the new
// user's dialog does), given a fresh uid. MayRemoveForeignItems keeps the
// class default unless the template says otherwise: every user may take
// other organisers' invitations out of his own calendar.
#pragma once

#include <string>

#include "core/items/TwResource.h"

// False, out untouched, when the configuration folder has no template.
bool ReadUserTemplate(TwResource& out);
// The same from the file at path.
bool ReadUserTemplate(const std::string& path, TwResource& out);
