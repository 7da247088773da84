// The base of every dispatcher: it executes command URLs, keeps the status
// listeners registered per URL and tells them the freshly computed state
// whenever its owner invalidates a command. It is its own provider.
//
// Listeners may add or remove entries, or let the dispatcher's owner go on,
// while they are told: every walk runs over a copy of the entries and skips
// those removed meanwhile.
#pragma once

#include <memory>
#include <vector>

#include "client/frame/TwCommandState.h"
#include "client/frame/TwDesktopDispatchable.h"
#include "client/frame/TwDispatchProvider.h"
#include "client/frame/TwStatusListener.h"

// True when url is the command literal, character for character.
bool IsCommand(const binding::UString& url, const binding::UString& literal);

class TwCommandDispatcher : public TwDesktopDispatchable, public TwDispatchProvider {
public:
    // Lets the desktop adapter go, then sends each listener, last first, its
    // final Released record.
    ~TwCommandDispatcher() override;

    void Execute(const binding::UString& url) override;
    // The listener hears the current state before this returns.
    void AddStatusListener(TwStatusListener* listener, const binding::UString& url) override;
    // Every entry of listener for url; an empty url removes all of its entries.
    void RemoveStatusListener(TwStatusListener* listener, const binding::UString& url) override;
    // Re-sends the state of url to its listeners; a pattern with "*" covers
    // every URL it matches ("*" alone: all).
    void Invalidate(const binding::UString& pattern);
    // Base: Enabled true, nothing else.
    virtual void GetState(TwCommandState& state);

    void SetActive(bool active, bool forced) override;
    TwCommandDispatcher* QueryDispatch(const TwDispatchRequest& request) override;

    bool IsActive() const { return active_; }

protected:
    TwCommandDispatcher() = default;
    virtual void ActiveChanged(bool active, bool forced);

private:
    struct Entry {
        TwStatusListener* listener;
        binding::UString url;
        bool removed = false;
    };
    using Entries = std::vector<std::shared_ptr<Entry>>;

    void Send(const Entry& entry);

    Entries entries_;  // insertion order
    bool active_ = false;
};

// Asks provider for a dispatcher of request and executes url on it; the
// dispatcher, or null when none answered (nothing runs then).
TwCommandDispatcher* DispatchRequest(TwDispatchProvider* provider, const TwDispatchRequest& request,
                                     const binding::UString& url);
// The same with a request made from url (default frame and search).
TwCommandDispatcher* DispatchCommand(TwDispatchProvider* provider, const binding::UString& url);
