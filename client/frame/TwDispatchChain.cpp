/*
 * Keeps the providers in a vector whose back is the top of the stack: pushes and pops work there,
 * and both activation and queries walk from the back, so the last pushed provider hears or answers
 * first.
 */
#include "client/frame/TwDispatchChain.h"

#include <algorithm>

void TwDispatchChain::SetActive(bool active, bool forced) {
    // An unforced change is passed on without being recorded: active_ keeps the last forced state,
    // and that state decides whether a later push activates its provider.
    if (forced) active_ = active;
    // A copy: a provider told may change the chain.
    const std::vector<TwDispatchProvider*> providers = providers_;
    for (auto it = providers.rbegin(); it != providers.rend(); ++it) (*it)->SetActive(active, forced);
}

TwCommandDispatcher* TwDispatchChain::QueryDispatch(const TwDispatchRequest& request) {
    for (auto it = providers_.rbegin(); it != providers_.rend(); ++it) {
        if (TwCommandDispatcher* dispatcher = (*it)->QueryDispatch(request)) return dispatcher;
    }
    return nullptr;
}

void TwDispatchChain::RequestStatusUpdate() {
    if (owner_ != nullptr) owner_->RequestStatusUpdate();
}

void TwDispatchChain::Push(TwDispatchProvider* provider) {
    if (provider == nullptr) return;
    providers_.push_back(provider);
    if (active_) provider->SetActive(true, true);
}

void TwDispatchChain::PushBottom(TwDispatchProvider* provider) {
    if (provider == nullptr) return;
    providers_.insert(providers_.begin(), provider);
    if (active_) provider->SetActive(true, true);
}

TwDispatchProvider* TwDispatchChain::Pop() {
    if (providers_.empty()) return nullptr;
    TwDispatchProvider* top = providers_.back();
    providers_.pop_back();
    return top;
}

void TwDispatchChain::Remove(TwDispatchProvider* provider) {
    // A provider pushed twice loses both entries here; one that is not in the chain changes
    // nothing.
    providers_.erase(std::remove(providers_.begin(), providers_.end(), provider), providers_.end());
}
