// The component registry: one entry per component URL pattern, filled at
// library start and never shrunk. A URL finds the last registered entry
// whose pattern ("*" any run) matches it whole, so arguments after the
// component's name still find it.
#pragma once

#include <memory>
#include <vector>

#include "platform/binding/ustring.h"

class TwFrame;
class TwFrameComponent;

class TwComponentFactory {
public:
    // Makes the component for a URL in a frame.
    using Creator = std::unique_ptr<TwFrameComponent> (*)(TwFrame& frame, const binding::UString& url);

    TwComponentFactory(binding::UString pattern, Creator creator)
        : pattern_(std::move(pattern)), creator_(creator) {}
    virtual ~TwComponentFactory() = default;

    // Shows url in frame: nothing when the frame shows it already; the
    // current component may take it itself; otherwise, when the frame's
    // component agrees to close, a new one is made. A pending delayed open
    // of the frame is cancelled.
    virtual void Open(TwFrame& frame, const binding::UString& url) const;

    const binding::UString& GetPattern() const { return pattern_; }
    Creator GetCreator() const { return creator_; }

private:
    binding::UString pattern_;
    Creator creator_;
};

void RegisterComponentFactory(const binding::UString& pattern, TwComponentFactory::Creator creator);
// Null when no pattern matches the whole URL. The entry lives with the process.
const TwComponentFactory* FindComponentFactory(const binding::UString& url);
// Every pattern, in the order registered.
std::vector<binding::UString> GetComponentPatterns();
