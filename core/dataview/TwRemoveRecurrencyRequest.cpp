/*
 * Carries the arguments of one DoRemoveRecurrency call to a worker and, when a caller waits, turns
 * a refusal into an exception. Without a waiting caller the refusal count is dropped here.
 */
#include "core/dataview/TwRemoveRecurrencyRequest.h"

#include <cstdint>
#include <utility>

#include "core/dataview/TwDataView.h"
#include "core/dataview/TwRequestFlags.h"
#include "core/dataview/TwWriteRefusals.h"
#include "platform/binding/exceptions.h"

TwRemoveRecurrencyRequest::TwRemoveRecurrencyRequest(TwDataView& view, binding::UString path, binding::UString uid,
                                                     binding::UString occurrenceId, binding::UString newUid)
    : TwServerRequest(u"RemoveRecurrency", view,
                      TwRequestFlags::Owned | TwRequestFlags::SerialPerView | TwRequestFlags::SerialPerContainer),
      path_(std::move(path)),
      uid_(std::move(uid)),
      occurrenceId_(std::move(occurrenceId)),
      newUid_(std::move(newUid)) {
    // Takes the members, since the parameters have been moved from. The keys must be set before
    // posting, because the scheduler serialises by them.
    SetContainerKeys(path_, uid_);
}

TwRemoveRecurrencyRequest::~TwRemoveRecurrencyRequest() = default;

void TwRemoveRecurrencyRequest::Work() {
    // A caller who waits hears of it once both halves are stored, and of a
    // refusal of either, and why.
    TwWriteRefusals reasons;
    // reasons is not passed in, but must exist before this call, as it supplies the exception's
    // text.
    const uint32_t refused = GetView()->DoRemoveRecurrency(path_, uid_, occurrenceId_, newUid_, IsAwaited());
    if (refused != 0 && IsAwaited()) throw binding::AccessDeniedException(reasons.Reason());
}
