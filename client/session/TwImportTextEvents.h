// The text layout's events.
#pragma once

#include "client/session/TwImportText.h"

class TwImportTextEvents : public TwImportText {
public:
    static constexpr int16_t kKind = 16;

    explicit TwImportTextEvents(tools::Stream& stream);

    // Replaces the whole column list, so a repeated call leaves the same eight columns.
    void SetExpectedColumns() override;
};
