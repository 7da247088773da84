/*
 * Passes the request to the provider currently set; null without one.
 */
#include "client/frame/TwForwardingDispatcher.h"

TwCommandDispatcher* TwForwardingDispatcher::QueryDispatch(const TwDispatchRequest& request) {
    return provider_ != nullptr ? provider_->QueryDispatch(request) : nullptr;
}
