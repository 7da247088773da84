// Message texts name their variable parts "$(NAME)".
#pragma once

#include <string>
#include <string_view>

// Replaces the first "$(field)" in text with value; false when there is none.
bool FillField(std::string& text, std::string_view field, std::string_view value);
