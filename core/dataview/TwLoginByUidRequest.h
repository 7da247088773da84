// "Login" by user Uid: runs on the caller's thread, and no other request of
// the view starts while it runs.
#pragma once

#include "core/dataview/TwServerRequest.h"
#include "platform/binding/ustring.h"

class TwLoginByUidRequest final : public TwServerRequest {
public:
    TwLoginByUidRequest(TwDataView& view, binding::UString uid, binding::UString password);
    ~TwLoginByUidRequest() override;

protected:
    void Work() override;

private:
    binding::UString uid_;
    binding::UString password_;
};
