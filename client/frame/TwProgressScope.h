// The window's progress strip for one long command: shown with its text from
// construction to destruction, on the desktop's progress indicator or on any
// status indicator a window gives.
#pragma once

#include <cstdint>

#include "core/vcal/XStatusIndicator.h"
#include "platform/binding/reference.h"

class TwProgressIndicator;

class TwProgressScope {
public:
    static constexpr int32_t kProgressRange = 100;

    // supplier is what the root frame's GetProgressIndicator gave (may be
    // empty: nothing is shown); textId the text shown beside the strip.
    TwProgressScope(const binding::Reference<binding::XInterface>& supplier, uint16_t textId);
    ~TwProgressScope();
    TwProgressScope(const TwProgressScope&) = delete;
    TwProgressScope& operator=(const TwProgressScope&) = delete;

    // Where values go, 0 to kProgressRange; empty when nothing is shown.
    const binding::Reference<XStatusIndicator>& Get() const { return indicator_; }

private:
    binding::Reference<XStatusIndicator> indicator_;
    TwProgressIndicator* desktop_;  // the same object as indicator_, when the desktop's
};
