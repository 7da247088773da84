// The help id of a name for the desktop, from the session's help-id map.
#pragma once

#include <cstdint>
#include <string_view>

// 0 for an empty name, without touching the session; otherwise the session
// (made when needed) looks the name up.
uint16_t GetHelpId(std::string_view name);
