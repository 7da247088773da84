// The text layout's all-day events repeated every year.
#pragma once

#include "client/session/TwImportText.h"

class TwImportTextYearlyEvents : public TwImportText {
public:
    static constexpr int16_t kKind = 48;

    explicit TwImportTextYearlyEvents(tools::Stream& stream);

    void SetExpectedColumns() override;
    bool GetBool(std::string_view property) override;
};
