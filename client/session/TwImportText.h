// Our own text layout: fixed columns per kind, access level and priority as
// numbers and texts of our own, dates with their time in one field.
#pragma once

#include <vector>

#include "client/session/TwImportDelimitedReader.h"

class TwImportText : public TwImportDelimitedReader {
public:
    static constexpr char kPriorityList[] = "Priority 1(1), Priority 2(2), Priority 3(3), Unprioritized(5)";

    explicit TwImportText(tools::Stream& stream);

    int16_t GetInt16(std::string_view property) override;
    binding::UString GetString(std::string_view property) override;
    tools::DateTime GetDateTime(std::string_view property) override;

protected:
    // Columns in file order, an empty name for a column that is skipped.
    void SetColumns(std::initializer_list<std::string_view> names);

private:
    std::vector<binding::UString> priorityList_;
};
