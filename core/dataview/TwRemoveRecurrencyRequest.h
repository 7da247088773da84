// "RemoveRecurrency": queued; cuts one occurrence out of a recurring item
// into an item of its own, one calendar and one request of the view at a
// time. Awaited, it also applies the series' change itself, so the caller
// hears of it once both are stored, and raises AccessDeniedException when
// either was refused.
#pragma once

#include "core/dataview/TwServerRequest.h"
#include "platform/binding/ustring.h"

class TwRemoveRecurrencyRequest final : public TwServerRequest {
public:
    TwRemoveRecurrencyRequest(TwDataView& view, binding::UString path, binding::UString uid,
                              binding::UString occurrenceId, binding::UString newUid);
    ~TwRemoveRecurrencyRequest() override;

protected:
    void Work() override;

private:
    binding::UString path_;
    binding::UString uid_;
    binding::UString occurrenceId_;
    binding::UString newUid_;
};
