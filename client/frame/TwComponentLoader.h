// The desktop's loader of schedule component URLs (".component:tw/..."):
// each load makes a task window in the desktop frame, puts the frame set
// and the component into it, gives the frame the window and a controller,
// and switches the desktop's bars to the schedule's own. It keeps no state
// between loads.
//
// Component URLs come from outside (links in mail, drops), so they only
// pick among what the configuration holds: environments and servers are
// found by uid, never described by the URL.
#pragma once

#include <cstdint>
#include <functional>

#include "core/values/ItemPropertyNames.h"
#include "platform/binding/remote_object.h"
#include "platform/gui/desktop/desktop_frame.h"

class TwComponentLoader final : public binding::RemoteObject, public desktop::XFrameLoader {
public:
    static constexpr const char16_t* kInitialize = u".component:tw/initialize";
    static constexpr const char16_t* kCombinedView = u".component:tw/cmbview";
    static constexpr const char16_t* kRightsContainer = item_names::kEventsContainer;
    // Messages: the server entry or connection is missing; the calendar is.
    static constexpr uint16_t kNoServer = 719;
    static constexpr uint16_t kNoCalendar = 716;
    // The bars of task views and of event views.
    static constexpr uint16_t kTaskMenuBar = 303;
    static constexpr uint16_t kTaskObjectBar = 304;
    static constexpr uint16_t kEventMenuBar = 304;
    static constexpr uint16_t kEventObjectBar = 305;

    TwComponentLoader() = default;

    void acquire() noexcept override { RemoteObject::acquire(); }
    void release() noexcept override { RemoteObject::release(); }
    bool queryInterface(binding::InterfaceKey key, binding::Reference<binding::XInterface>& out) override;
    binding::RemoteObject* castTo(const binding::ClassRecord* record) override { return RemoteObject::castTo(record); }

    // Under the GUI's global lock; the listener hears finished or cancelled.
    void load(const binding::Reference<desktop::XFrame>& frame, const binding::UString& url,
              const binding::Sequence& arguments, const binding::Reference<desktop::XLoadListener>& listener) override;
    void cancel() override {}

private:
    ~TwComponentLoader() override = default;
    // False when the load was cancelled; finished is called once the
    // component is in the frame, before the bars are set.
    bool Load(const binding::Reference<desktop::XFrame>& frame, const binding::UString& passed,
              const std::function<void()>& finished);
};
