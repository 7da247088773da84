// "ReflectType": the property descriptions of a container, appended to the
// caller's list. The view runs it on the caller's thread without posting it.
#pragma once

#include "core/dataview/TwServerRequest.h"
#include "core/values/TwPropertyInfx.h"
#include "platform/binding/ustring.h"

class TwReflectTypeRequest final : public TwServerRequest {
public:
    // out belongs to the caller and must outlive the request.
    TwReflectTypeRequest(TwDataView& view, binding::UString path, binding::UString uid, TwPropertyInfxList* out);
    ~TwReflectTypeRequest() override;

protected:
    void Work() override;

private:
    binding::UString path_;
    binding::UString uid_;
    TwPropertyInfxList* out_;  // not owned
};
