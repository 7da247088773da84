// One address field of the address book: its name, the column configured
// for it (empty when none) and that column in the open row set.
#pragma once

#include <optional>

#include "platform/binding/ustring.h"

struct TwNameMapping {
    binding::UString FieldName;
    binding::UString ColumnName;
    std::optional<int> Column;  // bound by TwVCard::BindColumns
};
