/*
 * Carries one container's changes to the view as a request. The constructor derives the scheduling
 * flags from the path and stores what Work later passes on. Work applies the list first and only
 * then reports refusals, so an exception does not mean that nothing was changed.
 */
#include "core/dataview/TwUpdateContainerRequest.h"

#include <cstdint>
#include <utility>

#include "core/dataview/TwDataView.h"
#include "core/dataview/TwRequestFlags.h"
#include "core/dataview/TwScheduleServer.h"
#include "core/dataview/TwWriteRefusals.h"
#include "platform/binding/exceptions.h"

namespace {

uint32_t FlagsFor(const binding::UString& path) {
    const binding::UString name = GetBaseContainerName(path);
    if (name == binding::UString(TwScheduleServer::kEventsName) || name == binding::UString(TwScheduleServer::kTasksName)) {
        return TwRequestFlags::Owned | TwRequestFlags::SerialPerView | TwRequestFlags::SerialPerContainer;
    }
    // Any name not listed above ends here, so a further kind of container runs exclusively until
    // it is added there.
    return TwRequestFlags::Exclusive | TwRequestFlags::Owned;
}

}  // namespace

// The base is initialised before path_, so FlagsFor still reads the path before it is moved from.
TwUpdateContainerRequest::TwUpdateContainerRequest(TwDataView& view, binding::UString path, binding::UString uid,
                                                   const TwPropertySetUpdateList& changes)
    : TwServerRequest(u"UpdateContainer", view, FlagsFor(path)),
      path_(std::move(path)),
      uid_(std::move(uid)),
      changes_(changes) {
    // Takes the members, because the parameters have been moved from by now.
    SetContainerKeys(path_, uid_);
}

TwUpdateContainerRequest::~TwUpdateContainerRequest() = default;

void TwUpdateContainerRequest::Work() {
    // Hears why the list's own count was refused.
    TwWriteRefusals reasons;
    const uint32_t refused = GetView()->DoUpdateContainer(path_, uid_, changes_, false);
    // Only a caller who waits hears of refusals; the rest of the list stands.
    if (refused != 0 && IsAwaited()) throw binding::AccessDeniedException(reasons.Reason());
}
