// The comma-separated export's tasks.
#pragma once

#include "client/session/TwImportCsv.h"

// Reads task records by supplying only the kind and the column choice; parsing and conversion are
// inherited.
class TwImportCsvTasks : public TwImportCsv {
public:
    static constexpr int16_t kKind = 1;

    explicit TwImportCsvTasks(tools::Stream& stream);
    TwImportCsvTasks(tools::Stream& stream, TwImportIniMapping mapping);

    void SetExpectedColumns() override;
};
