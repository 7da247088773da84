#include "core/dataview/TwCreateFromTemplateRequest.h"

#include <utility>

#include "core/dataview/TwDataView.h"
#include "core/dataview/TwRequestFlags.h"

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
    GetView()->DoCreateFromTemplate(targetPath_, targetUid_, templatePath_, templateUid_, templateObjectUid_, values_);
}
