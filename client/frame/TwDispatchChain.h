// A stack of providers asked from the last pushed to the first; itself a
// provider, so chains nest. It owns none of them.
#pragma once

#include <vector>

#include "client/frame/TwDispatchProvider.h"
#include "client/frame/TwStatusUpdateRequester.h"

class TwDispatchChain : public TwDispatchProvider, public TwStatusUpdateRequester {
public:
    // owner hears RequestStatusUpdate; may be null. Not owned.
    explicit TwDispatchChain(TwStatusUpdateRequester* owner = nullptr) : owner_(owner) {}
    TwDispatchChain(const TwDispatchChain&) = delete;
    TwDispatchChain& operator=(const TwDispatchChain&) = delete;

    void SetActive(bool active, bool forced) override;
    TwCommandDispatcher* QueryDispatch(const TwDispatchRequest& request) override;
    void RequestStatusUpdate() override;

    // An active chain activates what is pushed onto it.
    void Push(TwDispatchProvider* provider);
    // Puts provider under every other one: it is asked last, and no Pop
    // takes it off before the rest.
    void PushBottom(TwDispatchProvider* provider);
    // Takes off the top provider without deactivating it; null when empty.
    TwDispatchProvider* Pop();
    void Remove(TwDispatchProvider* provider);

    bool IsActive() const { return active_; }
    size_t GetCount() const { return providers_.size(); }

private:
    std::vector<TwDispatchProvider*> providers_;
    TwStatusUpdateRequester* owner_;
    bool active_ = false;
};
