/*
 * Keeps a process-wide list of URL patterns with the functions that make their components, and
 * switches a frame from one component to another. A caller finds the entry for a URL and has it
 * open that URL; the entry first offers the URL to the component already in the frame.
 */
#include "client/frame/TwComponentFactory.h"

#include <string>
#include <vector>

#include "client/frame/TwFrame.h"
#include "client/frame/TwFrameComponent.h"
#include "platform/tools/wildcard.h"

using binding::UString;

namespace {

// GUI thread only, as every caller runs there.
std::vector<std::unique_ptr<TwComponentFactory>>& Registry() {
    // Built on first use, so an entry can be registered during static initialization, whatever the
    // order of the libraries' own objects.
    static std::vector<std::unique_ptr<TwComponentFactory>> registry;
    return registry;
}

}  // namespace

void TwComponentFactory::Open(TwFrame& frame, const UString& url) const {
    if (url == frame.GetCurrentURL()) return;
    frame.CancelDelayedOpen();
    UString previous;
    bool kept = false;
    if (TwFrameComponent* component = frame.GetComponent()) {
        // Read before LoadURL, which may change the component's URL.
        previous = component->GetURL();
        kept = component->LoadURL(url);
    }
    if (!kept) {
        // A refusal leaves the current component in place and URLChanged uncalled; the delayed
        // open is cancelled by then.
        if (!frame.CloseComponent()) return;
        frame.SetOptionHolder(nullptr);
        std::unique_ptr<TwFrameComponent> created = creator_ != nullptr ? creator_(frame, url) : nullptr;
        if (!created) return;
        frame.SetComponent(std::move(created));
    }
    frame.URLChanged(previous, url);
}

void RegisterComponentFactory(const UString& pattern, TwComponentFactory::Creator creator) {
    Registry().push_back(std::make_unique<TwComponentFactory>(pattern, creator));
}

std::vector<UString> GetComponentPatterns() {
    std::vector<UString> patterns;
    for (const auto& entry : Registry()) patterns.push_back(entry->GetPattern());
    return patterns;
}

const TwComponentFactory* FindComponentFactory(const UString& url) {
    const std::string text = binding::Narrow(url);
    const auto& registry = Registry();
    // The newest entry is tried first: with "a*" and then "ab*" registered, "abc" finds "ab*".
    for (auto it = registry.rbegin(); it != registry.rend(); ++it) {
        if (tools::WildcardMatch(binding::Narrow((*it)->GetPattern()), text)) return it->get();
    }
    return nullptr;
}
