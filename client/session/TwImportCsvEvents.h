// The comma-separated export's events.
#pragma once

#include "client/session/TwImportCsv.h"

// Reads event records by supplying only the kind and the column choice; the base class converts
// the values.
class TwImportCsvEvents : public TwImportCsv {
public:
    static constexpr int16_t kKind = 2;

    explicit TwImportCsvEvents(tools::Stream& stream);
    TwImportCsvEvents(tools::Stream& stream, TwImportIniMapping mapping);

    void SetExpectedColumns() override;
};
