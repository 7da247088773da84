/*
 * Builds the mark from the bare field name, then replaces one occurrence per call in place.
 */
#include "client/session/FillField.h"

bool FillField(std::string& text, std::string_view field, std::string_view value) {
    const std::string mark = "$(" + std::string(field) + ")";
    const size_t at = text.find(mark);
    if (at == std::string::npos) return false;
    text.replace(at, mark.size(), value);
    return true;
}
