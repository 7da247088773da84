// "Login" by Login name: runs on the caller's thread, and no other request of
// the view starts while it runs.
#pragma once

#include "core/dataview/TwServerRequest.h"
#include "platform/binding/ustring.h"

class TwLoginRequest final : public TwServerRequest {
public:
    TwLoginRequest(TwDataView& view, binding::UString login, binding::UString password);
    ~TwLoginRequest() override;

protected:
    void Work() override;

private:
    binding::UString login_;
    binding::UString password_;
};
