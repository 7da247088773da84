/*
 * Carries one copy order to a worker. The request keeps the paths, uids and values as members,
 * because a caller that does not wait may be gone when Work runs. Work hands them to the view and
 * turns a nonzero refusal count into an exception.
 */
#include "core/dataview/TwCreateFromTemplateRequest.h"

#include <cstdint>
#include <utility>

#include "core/dataview/TwDataView.h"
#include "core/dataview/TwRequestFlags.h"
#include "core/dataview/TwWriteRefusals.h"
#include "platform/binding/exceptions.h"

namespace {
// Peers know the request by this name.
constexpr const char16_t* kName = u"CreateFromTempate";
}  // namespace

TwCreateFromTemplateRequest::TwCreateFromTemplateRequest(TwDataView& view, binding::UString targetPath,
                                                         binding::UString targetUid, binding::UString templatePath,
                                                         binding::UString templateUid,
                                                         binding::UString templateObjectUid,
                                                         const TwPropertyValueList& values)
    : TwServerRequest(kName, view, TwRequestFlags::Exclusive | TwRequestFlags::Owned),
      targetPath_(std::move(targetPath)),
      targetUid_(std::move(targetUid)),
      templatePath_(std::move(templatePath)),
      templateUid_(std::move(templateUid)),
      templateObjectUid_(std::move(templateObjectUid)),
      values_(values) {}

TwCreateFromTemplateRequest::~TwCreateFromTemplateRequest() = default;

void TwCreateFromTemplateRequest::Work() {
    // Hears why the copy was refused.
    TwWriteRefusals reasons;
    // The reasons object must exist before this call, since its text is read after the view's own
    // counter is gone. A refused insert counts at least 1; the values are applied in an update
    // after the insert, which can add refusals too.
    const uint32_t refused =
        GetView()->DoCreateFromTemplate(targetPath_, targetUid_, templatePath_, templateUid_, templateObjectUid_, values_);
    // Only a caller who waits hears of a refusal.
    if (refused != 0 && IsAwaited()) throw binding::AccessDeniedException(reasons.Reason());
}
