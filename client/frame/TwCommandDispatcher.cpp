/*
 * Keeps pairs of listener and URL and pushes states to them: one on registration, more on
 * Invalidate, and a last one on destruction. Regular states come from the virtual GetState, so a
 * derived class decides what listeners hear. Entries are shared between the live list and the
 * copies being walked, and the removed mark is how a change to one reaches the other.
 */
#include "client/frame/TwCommandDispatcher.h"

#include <algorithm>

#include "platform/tools/wildcard.h"

using binding::UString;

bool IsCommand(const UString& url, const UString& literal) {
    return url == literal;
}

TwCommandDispatcher::~TwCommandDispatcher() {
    ReleaseDesktopAdapter();
    // Copies the pointers, not the entries, so a listener removed by another one's reaction is
    // seen as removed further down this loop.
    const Entries snapshot = entries_;
    for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it) {
        if ((*it)->removed) continue;
        // Filled by hand rather than by GetState: the derived part is already gone in this
        // destructor, so its override could not be called.
        TwCommandState state;
        state.URL = (*it)->url;
        state.Released = true;
        (*it)->listener->StatusChanged(state);
    }
    // An Invalidate walk still running further up the stack holds these same entries and skips
    // them once they are marked.
    for (const auto& entry : entries_) entry->removed = true;
}

void TwCommandDispatcher::Execute(const UString&) {}

void TwCommandDispatcher::AddStatusListener(TwStatusListener* listener, const UString& url) {
    if (listener == nullptr) return;
    // Listed before it hears the state, so a listener that removes itself
    // (or is freed) while hearing it leaves no entry behind.
    entries_.push_back(std::make_shared<Entry>(Entry{listener, url}));
    TwCommandState state;
    state.URL = url;
    GetState(state);
    listener->StatusChanged(state);
}

void TwCommandDispatcher::RemoveStatusListener(TwStatusListener* listener, const UString& url) {
    // Runs backwards so that erasing an entry does not shift those still to be checked.
    for (size_t i = entries_.size(); i-- > 0;) {
        Entry& entry = *entries_[i];
        if (entry.listener != listener || !(url.IsEmpty() || entry.url == url)) continue;
        // Marked before it is erased, because a walk in progress may still hold the entry and
        // would otherwise call a listener that has withdrawn.
        entry.removed = true;
        entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

void TwCommandDispatcher::Invalidate(const UString& pattern) {
    const bool wild = pattern.Find(u'*') >= 0;
    const std::string pattern8 = wild ? binding::Narrow(pattern) : std::string();
    const Entries snapshot = entries_;
    for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it) {
        const Entry& entry = **it;
        if (entry.removed) continue;
        const bool match = wild ? tools::WildcardMatch(pattern8, binding::Narrow(entry.url))
                                : entry.url == pattern;
        if (match) Send(entry);
    }
}

void TwCommandDispatcher::Send(const Entry& entry) {
    TwCommandState state;
    state.URL = entry.url;
    GetState(state);
    entry.listener->StatusChanged(state);
}

void TwCommandDispatcher::GetState(TwCommandState& state) {
    state.Enabled = true;
}

// A forced call sets active_ and is dropped when the value is already the same. An unforced call
// leaves active_ as it is but reaches ActiveChanged each time.
void TwCommandDispatcher::SetActive(bool active, bool forced) {
    if (forced) {
        if (active_ == active) return;
        active_ = active;
    }
    ActiveChanged(active, forced);
}

TwCommandDispatcher* TwCommandDispatcher::QueryDispatch(const TwDispatchRequest&) {
    return nullptr;
}

void TwCommandDispatcher::ActiveChanged(bool, bool) {}

TwCommandDispatcher* DispatchRequest(TwDispatchProvider* provider, const TwDispatchRequest& request,
                                     const UString& url) {
    if (provider == nullptr) return nullptr;
    TwCommandDispatcher* dispatcher = provider->QueryDispatch(request);
    // The dispatcher is chosen by request but runs url; nothing here compares the two.
    if (dispatcher != nullptr) dispatcher->Execute(url);
    return dispatcher;
}

TwCommandDispatcher* DispatchCommand(TwDispatchProvider* provider, const UString& url) {
    return DispatchRequest(provider, TwDispatchRequest(url), url);
}
