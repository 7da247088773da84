// The base of every component a frame shows (the frame set, the combined
// view, an item form, ...). The frame owns it: it is made by the component
// registry's creator for a URL and deleted when the frame closes it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "client/frame/TwSelfLink.h"
#include "platform/binding/ustring.h"
#include "platform/gui/window.h"
#include "platform/tools/ref.h"

class TwFrame;

class TwFrameComponent {
public:
    using SelfLink = TwSelfLink<TwFrameComponent>;

    // What a store before a quit or close met.
    enum class StoreOutcome : uint8_t {
        kStored,
        kUnreachable,  // the server cannot be reached: kept until it is back
        kRefused,      // the server refused it: waiting does not help
    };

    explicit TwFrameComponent(TwFrame& frame);
    // Clears the self link.
    virtual ~TwFrameComponent();
    TwFrameComponent(const TwFrameComponent&) = delete;
    TwFrameComponent& operator=(const TwFrameComponent&) = delete;

    // The class name without its prefix ("StandardFrameSet").
    virtual binding::UString GetClassName() const = 0;
    virtual gui::Window GetWindow() const = 0;
    // True when the component may be closed now.
    virtual bool QueryClose() { return true; }
    // Stores what the component still holds unstored, before the program
    // quits; otherwise why not, with the reason (the component keeps it).
    virtual StoreOutcome StoreBeforeQuit(std::string& /*reason*/) { return StoreOutcome::kStored; }
    // The user quits without what could not be stored: the component lets
    // go of it, so its end stores nothing.
    virtual void DiscardUnstored() {}
    // Runs store for a StoreBeforeQuit: kStored when it returned, else what
    // its exception means (a server that cannot be reached, or one that
    // refused), with the reason.
    static StoreOutcome StoreForQuit(const std::function<void()>& store, std::string& reason);
    // The window holding the component takes by pixels from its bottom for
    // a line of its own (a status line shown), or gives them back when by is
    // negative: a component that stacks parts keeps their tops where the
    // pointer left them. Base: nothing, the component is laid out anew.
    virtual void BottomEdgeMoved(int32_t /*by*/) {}
    // True when the component shows url itself, so it stays.
    virtual bool LoadURL(const binding::UString& /*url*/) { return false; }
    // The URL of the component's current state; base: the frame's URL.
    virtual binding::UString GetURL() const;

    TwFrame& GetFrame() const { return frame_; }
    const tools::Ref<SelfLink>& GetSelfLink() const { return selfLink_; }

private:
    tools::Ref<SelfLink> selfLink_;
    TwFrame& frame_;
};
