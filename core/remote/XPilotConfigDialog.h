// A client's dialog that configures handheld synchronisation.
#pragma once

#include <cstdint>

#include "platform/binding/reference.h"
#include "platform/binding/type_description.h"
#include "platform/binding/ustring.h"

class XPilotConfigDialog : public virtual binding::XInterface {
public:
    // Shows the handheld configuration dialog for the two objects; true when
    // the user confirmed it.
    virtual bool execute(const binding::Reference<binding::XInterface>& first,
                         const binding::Reference<binding::XInterface>& second) = 0;
};

// The key of the interface's id, built once; the same on every call.
binding::InterfaceKey GetRikXPilotConfigDialog();
// "kelvarn.schedule.XPilotConfigDialog", registered by name at load
// (RegisterScheduleRoxTypes).
const binding::TypeDescription* GetXPilotConfigDialogRoxType();

// out is cleared, then becomes the object's interface when the object is not
// null and offers it.
void QueryXPilotConfigDialog(binding::Reference<XPilotConfigDialog>& out, binding::XInterface* object);
