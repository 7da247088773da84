// A desktop frame's progress indicator as the root frame's commands and the
// exchange report to it: the command starts and ends it, the reporters move
// its value. Reporters pass an empty text with each value: the text the
// indicator started with then stays. GUI thread.
#pragma once

#include <cstdint>

#include "core/vcal/XStatusIndicator.h"
#include "platform/binding/reference.h"
#include "platform/binding/remote_object.h"
#include "platform/binding/ustring.h"
#include "platform/gui/desktop/desktop_frame.h"

class TwProgressIndicator final : public binding::RemoteObject, public XStatusIndicator {
public:
    explicit TwProgressIndicator(binding::Reference<desktop::XProgressIndicator> indicator);
    ~TwProgressIndicator() override;

    void acquire() noexcept override { RemoteObject::acquire(); }
    void release() noexcept override { RemoteObject::release(); }
    bool queryInterface(binding::InterfaceKey key, binding::Reference<binding::XInterface>& out) override {
        return RemoteObject::queryInterface(key, out);
    }
    binding::RemoteObject* castTo(const binding::ClassRecord* record) override { return RemoteObject::castTo(record); }

    void Start(const binding::UString& text, int32_t range);
    void End();
    void setText(const binding::UString& text) override;
    void setValue(int32_t value) override;

private:
    binding::Reference<desktop::XProgressIndicator> indicator_;
    bool running_ = false;
};
