// A server stand-in's description of the item classes, and the small server
// and frame the grab programs show items with.
#pragma once

#include <string>
#include <utility>

#include "client/frame/TwFrame.h"
#include "client/session/LocalDataView.h"
#include "core/items/TwEvent.h"
#include "core/items/TwResource.h"
#include "core/items/TwTask.h"
#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwPropertyDescriptor.h"
#include "core/values/TwPropertyInfx.h"
#include "tests/core/remote/null_data_view.h"

namespace item_class_server {

// Tasks, resources or events, by the container's path.
inline const TwObjectClass* ClassOf(const binding::UString& path) {
    const std::string text = binding::Narrow(path);
    if (text.find("Tasks") != std::string::npos) return TwTask::Class();
    if (text.find("Resources") != std::string::npos) return TwResource::Class();
    return TwEvent::Class();
}

// Every typed property of the class without a default, and the user's
// rights the server adds to every item.
inline void DescribeClass(const binding::UString& path, TwPropertyInfxList& out) {
    const TwObjectClass* cls = ClassOf(path);
    for (uint16_t handle = 0; handle < cls->GetPropertyCount(); ++handle) {
        const TwPropertyDescriptor* property = cls->GetPropertyDescriptor(handle);
        if (property->GetType() == nullptr) continue;
        TwPropertyInfx* info = out.Append();
        info->PropertyName = property->GetName();
        info->Type = property->GetType()->GetName();
        info->Flags = 1;
    }
    TwPropertyInfx* access = out.Append();
    access->PropertyName = u"AccessMode";
    access->Type = GetUInt16Type()->GetName();
    access->Flags = 1;
}

// Describes the item classes, lets the user write, and keeps the last
// query's listener.
class GrabServer : public remote_test::NullDataView {
public:
    void reflectType(const binding::UString& path, const binding::UString&, TwPropertyInfxList& out) override {
        DescribeClass(path, out);
    }
    int32_t createQuery(const binding::UString&, const binding::UString&, const TwPropertySetQuery&,
                        const TwPropertyNameList&, const binding::Reference<XQueryListener>& listener) override {
        listener_ = listener;
        return 1;
    }
    uint16_t getAccessMode(const binding::UString&, const binding::UString&) override { return 1; }
    binding::Reference<XQueryListener> listener_;
};

class GrabFrame final : public TwFrame {
public:
    GrabFrame(LocalDataViewRef view, gui::Window window) : TwFrame(nullptr, std::move(view)), window_(window) {}
    ~GrabFrame() override { DestroyComponent(); }
    gui::Window GetWindow() const override { return window_; }

private:
    gui::Window window_;
};

}  // namespace item_class_server
