// Finds the dispatcher that serves a request. Dispatchers, chains and frames
// are providers, so chains nest.
#pragma once

#include "client/frame/TwDispatchRequest.h"

class TwCommandDispatcher;

class TwDispatchProvider {
public:
    virtual ~TwDispatchProvider() = default;
    virtual void SetActive(bool active, bool forced) = 0;
    // Null when nothing here serves the request. Not owned.
    virtual TwCommandDispatcher* QueryDispatch(const TwDispatchRequest& request) = 0;
};
