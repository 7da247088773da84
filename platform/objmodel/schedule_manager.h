// The schedule manager's own interfaces beside XServiceAccess: the
// configured environments and calendar servers as name lookups, and the
// commands a macro runs through the manager. Each is known by one id; an
// object that offers it answers that id's key with the part.
#pragma once

#include "platform/binding/interface_id.h"
#include "platform/binding/reference.h"
#include "platform/binding/sequence.h"
#include "platform/binding/type_description.h"
#include "platform/binding/ustring.h"
#include "platform/objmodel/name_lookup.h"

namespace objmodel {

class XEnvironmentAccess : public virtual binding::XInterface {
public:
    // A new lookup over the configured environments, read live.
    virtual binding::Reference<XNameLookup> getEnvironments() = 0;
};

class XCalendarServerAccess : public virtual binding::XInterface {
public:
    // A new lookup over the configured calendar servers, read live.
    virtual binding::Reference<XNameLookup> getCalendarServers() = 0;
};

class XScheduleCommands : public virtual binding::XInterface {
public:
    // Runs the command URL with its arguments (a sequence of named values);
    // an unknown URL does nothing.
    virtual void execute(const binding::UString& command, const binding::Sequence& arguments) = 0;
    // Kept for the interface's slot order; they do nothing.
    virtual void beginCommands() = 0;
    virtual void endCommands() = 0;
};

// The keys, assigned once; the same on every call.
binding::InterfaceKey EnvironmentAccessKey();
binding::InterfaceKey CalendarServerAccessKey();
binding::InterfaceKey ScheduleCommandsKey();

// The interface types, registered by name at load. Their stubs refuse
// missing or mistyped arguments (IllegalArgumentException) and targets
// without the interface (RbSystemException).
const binding::TypeDescription* XEnvironmentAccessType();
const binding::TypeDescription* XCalendarServerAccessType();
const binding::TypeDescription* XScheduleCommandsType();

}  // namespace objmodel
