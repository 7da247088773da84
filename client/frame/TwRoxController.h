// The controller a desktop frame holds for a task window. Through it the
// desktop disposes the component (both bars back to the desktop's own,
// listeners told), asks for dispatch objects of command URLs (the desktop
// adapters of the window's own dispatchers) and reaches the window's
// scripting model, calendar descriptor and print context. It may outlive
// the task window: it sees through the window's self link whether the
// window still exists. GUI thread; the operations that reach into the
// window hold the GUI's global lock.
#pragma once

#include "client/frame/TwFrame.h"
#include "platform/binding/reference.h"
#include "platform/binding/remote_object.h"
#include "platform/binding/sequence.h"
#include "platform/gui/desktop/desktop_frame.h"

class TwTaskWindow;

// One query of QueryDispatches.
struct TwDispatchDescriptor {
    desktop::Url URL;
    binding::UString Target;
    int32_t SearchFlags = 0;
};

// Our desktop asks a controller only for dispatch objects and its frame and
// disposes it as a component, so the fixed answers and the class list other
// desktops read of a controller are not offered. The binding's fixed key 15
// names no interface here and nothing asks a controller for it, so it is not
// answered either.
class TwRoxController final : public binding::RemoteObject, public desktop::XController {
public:
    TwRoxController(binding::Reference<desktop::XFrame> frame, TwTaskWindow& window);

    void acquire() noexcept override { RemoteObject::acquire(); }
    void release() noexcept override { RemoteObject::release(); }
    bool queryInterface(binding::InterfaceKey key, binding::Reference<binding::XInterface>& out) override;
    binding::RemoteObject* castTo(const binding::ClassRecord* record) override { return RemoteObject::castTo(record); }

    // The window's dispatcher of url searched with flags 3 whatever is
    // asked, as its desktop adapter; empty without window or dispatcher.
    binding::Reference<desktop::XDispatch> queryDispatch(const desktop::Url& url, const binding::UString& target,
                                                         int32_t searchFlags) override;
    std::vector<binding::Reference<desktop::XDispatch>> QueryDispatches(
        const std::vector<TwDispatchDescriptor>& descriptors);
    binding::Reference<desktop::XFrame> getFrame() override { return frame_; }

    // From the scripting layer's maker over the window's data view; empty
    // without window or maker.
    binding::Reference<binding::XInterface> GetScriptingModel();
    binding::Reference<binding::XPropertyAccessor> GetCalendarDescriptor();
    // A copy of the shared print context, owned by its wrapper.
    binding::Reference<binding::XPropertyAccessor> GetPrintContext();

    // The task window while it exists.
    TwTaskWindow* GetTaskWindow() const;

protected:
    // Both bars back to the desktop's own before the listeners are told.
    void OnDispose() override;

private:
    ~TwRoxController() override = default;

    tools::Ref<TwFrame::SelfLink> link_;
    binding::Reference<desktop::XFrame> frame_;
};
