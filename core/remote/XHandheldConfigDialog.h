// A client's dialog that configures handheld synchronisation.
#pragma once

#include <cstdint>

#include "core/values/TwPropertyValue.h"
#include "platform/binding/any.h"
#include "platform/binding/reference.h"
#include "platform/binding/type_description.h"
#include "platform/binding/ustring.h"

class XHandheldConfigDialog : public virtual binding::XInterface {
public:
    // Shows the handheld configuration dialog over the preferences in values
    // and the handheld's categories (an any holding their list); true when
    // the user confirmed it, values then holding the edited preferences.
    // The stub answers the in/out list in its result: a sequence of anys
    // {confirmed, values}.
    virtual bool execute(TwPropertyValueList& values, const binding::Any& categories) = 0;
};

// The key of the interface's id, built once; the same on every call.
binding::InterfaceKey GetRikXHandheldConfigDialog();
// "kelvarn.schedule.XPilotConfigDialog" (the name the conduit's peers
// know), registered by name at load (RegisterScheduleRoxTypes).
const binding::TypeDescription* GetXHandheldConfigDialogRoxType();

// out is cleared, then becomes the object's interface when the object is not
// null and offers it.
void QueryXHandheldConfigDialog(binding::Reference<XHandheldConfigDialog>& out, binding::XInterface* object);
