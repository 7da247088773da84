// Hears a dispatcher's states for one desktop status listener and hands
// them on as desktop status events from its adapter. Its count follows the
// URLs registered for that listener.
#pragma once

#include <cstdint>

#include "client/frame/TwStatusListener.h"
#include "platform/binding/reference.h"
#include "platform/gui/desktop/desktop_dispatch.h"

class TwDesktopDispatchAdapter;

class TwDesktopStatusForwarder : public TwStatusListener {
public:
    TwDesktopStatusForwarder(binding::Reference<desktop::XStatusListener> listener, TwDesktopDispatchAdapter* adapter)
        : listener_(std::move(listener)), adapter_(adapter) {}

    // The Released flag is not passed on: such a record arrives as an
    // ordinary event.
    void StatusChanged(const TwCommandState& state) override;

    const binding::Reference<desktop::XStatusListener>& GetListener() const { return listener_; }
    uint16_t GetCount() const { return count_; }
    void SetCount(uint16_t count) { count_ = count; }

private:
    binding::Reference<desktop::XStatusListener> listener_;
    TwDesktopDispatchAdapter* adapter_;  // the owner
    uint16_t count_ = 0;
};
