// "CreateFromTempate" (the name is spelled so): queued and exclusive; makes a
// new object in one container from an object of another. An awaited request
// raises AccessDeniedException when the copy was refused.
#pragma once

#include "core/dataview/TwServerRequest.h"
#include "core/values/TwPropertyValue.h"
#include "platform/binding/ustring.h"

class TwCreateFromTemplateRequest final : public TwServerRequest {
public:
    TwCreateFromTemplateRequest(TwDataView& view, binding::UString targetPath, binding::UString targetUid,
                                binding::UString templatePath, binding::UString templateUid,
                                binding::UString templateObjectUid, const TwPropertyValueList& values);
    ~TwCreateFromTemplateRequest() override;

protected:
    void Work() override;

private:
    binding::UString targetPath_;
    binding::UString targetUid_;
    binding::UString templatePath_;
    binding::UString templateUid_;
    binding::UString templateObjectUid_;
    TwPropertyValueList values_;
};
