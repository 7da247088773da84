// What a form's frame shows when there is no item to show: the component of
// ".component:tw/noselection", a plain window holding form 325.
#pragma once

#include <cstdint>
#include <memory>

#include "client/forms/FmxCellControl.h"
#include "client/forms/FmxControlList.h"
#include "client/frame/TwFrameComponent.h"
#include "platform/binding/ustring.h"
#include "platform/gui/window.h"
#include "platform/gui/window_handler.h"

// A frame component with nothing to edit or save, so closing is agreed to at once. Its window
// takes resize events through a nested handler rather than through the component itself.
class TwEmptyFormularContent final : public TwFrameComponent {
public:
    // The trailing asterisk lets addresses with something after the name match as well, while
    // GetURL answers the bare form.
    static constexpr const char16_t* kPattern = u".component:tw/noselection*";
    static constexpr const char16_t* kUrl = u".component:tw/noselection";
    static constexpr uint16_t kFormId = 325;

    TwEmptyFormularContent(TwFrame& frame, const binding::UString& url);
    ~TwEmptyFormularContent() override;

    static std::unique_ptr<TwFrameComponent> Create(TwFrame& frame, const binding::UString& url);

    binding::UString GetClassName() const override { return u"EmptyFormularContent"; }
    gui::Window GetWindow() const override { return window_; }
    bool QueryClose() override { return true; }
    // Refuses whatever address it is given, even its own; the constructor ignores its address too.
    bool LoadURL(const binding::UString& /*url*/) override { return false; }
    binding::UString GetURL() const override { return kUrl; }

    FmxCellControl* GetTopControl() const { return top_.get(); }

private:
    class ResizeHandler final : public gui::WindowHandler {
    public:
        explicit ResizeHandler(TwEmptyFormularContent& owner) : owner_(owner) {}
        void OnResize() override;

    private:
        TwEmptyFormularContent& owner_;
    };

    gui::Window window_;
    ResizeHandler resize_{*this};
    // The top control is built over this list, so the list is declared before it and destroyed
    // after it.
    FmxControlList list_;
    std::unique_ptr<FmxCellControl> top_;
};
