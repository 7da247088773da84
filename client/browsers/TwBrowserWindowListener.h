// Tells a list browser that its window changed size. The browser makes one
// at construction and lets it go at destruction, which cuts the link: a
// notice that comes later reaches nobody.
#pragma once

#include <cstdint>

#include "platform/tools/ref.h"

class TwListBrowser;

class TwBrowserWindowListener final : public tools::RefCounted {
public:
    explicit TwBrowserWindowListener(TwListBrowser* browser) : browser_(browser) {}

    // The browser's WindowResized, while the browser lives.
    void WindowResized();
    void Detach() { browser_ = nullptr; }

private:
    TwListBrowser* browser_;  // not owned; null once detached
};
