// The text layout's tasks.
#pragma once

#include "client/session/TwImportText.h"

class TwImportTextTasks : public TwImportText {
public:
    static constexpr int16_t kKind = 32;

    explicit TwImportTextTasks(tools::Stream& stream);

    // Starts from a cleared list, so a second call adds no column twice.
    void SetExpectedColumns() override;
};
