// The object the service "kelvarn.schedule.pilotcfg" makes: it runs the
// handheld synchronisation dialog over preferences given as property values.
#pragma once

#include "core/remote/XHandheldConfigDialog.h"
#include "platform/binding/remote_object.h"

class HandheldConfigDialog final : public binding::RemoteObject, public XHandheldConfigDialog {
public:
    static constexpr char16_t kServiceName[] = u"kelvarn.schedule.pilotcfg";

    // "PilotConfigDialog" (the name the conduit's peers know) with its one
    // interface and a creator.
    static const binding::ClassRecord* StaticClassRecord();
    const binding::ClassRecord* GetClassRecord() const noexcept override { return StaticClassRecord(); }
    bool queryInterface(binding::InterfaceKey key, binding::Reference<binding::XInterface>& out) override;

    // categories: an any of the handheld's categories; of another type, the
    // handheld counts as having none. On OK values is replaced by every
    // property value of the edited preferences; otherwise left as it was.
    bool execute(TwPropertyValueList& values, const binding::Any& categories) override;

private:
    ~HandheldConfigDialog() override = default;
};
