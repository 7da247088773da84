// The progress strip of a window that has no desktop around it: the text of
// the long command on the left, its bar on the right, along the bottom of
// the window while an indicator it gave runs. The indicator started last
// owns the strip; an older one's calls go unseen. Indicators may outlive
// the strip: their calls then do nothing. GUI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/binding/reference.h"
#include "platform/binding/ustring.h"
#include "platform/gui/desktop/desktop_frame.h"
#include "platform/gui/geometry.h"
#include "platform/gui/progress_bar.h"
#include "platform/gui/window.h"

class TwProgressStrip {
public:
    // A hidden strip in parent; changed runs after it is shown or hidden,
    // so the window lays itself out again.
    TwProgressStrip(const gui::Window& parent, std::function<void()> changed);
    ~TwProgressStrip();
    TwProgressStrip(const TwProgressStrip&) = delete;
    TwProgressStrip& operator=(const TwProgressStrip&) = delete;

    binding::Reference<desktop::XProgressIndicator> CreateIndicator();

    bool IsShown() const { return owner_ != nullptr; }
    std::string GetText() const { return text_.GetText(); }
    const gui::ProgressBar& GetProgressBar() const { return bar_; }
    // What the strip needs down; 0 while hidden.
    int32_t GetHeight() const;
    void Place(gui::Point pos, gui::Size size);

    void Start(const void* owner, const binding::UString& text, int32_t range);
    void SetText(const void* owner, const binding::UString& text);
    void SetValue(const void* owner, int32_t value);
    void End(const void* owner);

private:
    std::shared_ptr<TwProgressStrip*> self_;  // what indicators hold weakly
    gui::Window strip_;
    gui::Window text_;
    gui::ProgressBar bar_;
    std::function<void()> changed_;
    const void* owner_ = nullptr;
};
