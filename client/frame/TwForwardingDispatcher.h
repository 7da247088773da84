// A dispatcher that answers for another provider its owner points it at
// (a view hands its commands on to whatever currently serves them).
#pragma once

#include "client/frame/TwCommandDispatcher.h"

class TwForwardingDispatcher : public TwCommandDispatcher {
public:
    explicit TwForwardingDispatcher(TwDispatchProvider* provider = nullptr) : provider_(provider) {}

    // Not owned; null answers nothing.
    void SetProvider(TwDispatchProvider* provider) { provider_ = provider; }
    TwDispatchProvider* GetProvider() const { return provider_; }

    TwCommandDispatcher* QueryDispatch(const TwDispatchRequest& request) override;

private:
    TwDispatchProvider* provider_;
};
