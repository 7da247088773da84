// The desktop's dispatch objects as the client library meets them: the
// desktop asks for a dispatch object of a command URL, executes URLs on it
// and registers status listeners, which hear a status event whenever the
// command's state changes and a disposing call when the object goes away.
// Each interface is known by one id; an object that offers it answers that
// id's key with the part.
#pragma once

#include "platform/binding/any.h"
#include "platform/binding/interface_id.h"
#include "platform/binding/reference.h"
#include "platform/binding/remote_object.h"
#include "platform/binding/sequence.h"
#include "platform/binding/ustring.h"

namespace desktop {

// A URL record; the client reads and sets only the complete text.
struct Url {
    binding::UString Complete;
};

// What a status listener hears: the dispatch object (source), the command,
// whether it can run and its extra state (empty, a boolean or a string).
struct StatusEvent : binding::EventObject {
    Url FeatureURL;
    binding::UString FeatureDescriptor;
    bool IsEnabled = false;
    bool Requery = false;
    binding::Any State;
};

// disposing (from the event listener) comes first, then statusChanged.
class XStatusListener : public binding::XEventListener {
public:
    virtual void statusChanged(const StatusEvent& event) = 0;
};

class XDispatch : public virtual binding::XInterface {
public:
    // arguments are the desktop's; the client reads none of them.
    virtual void dispatch(const Url& url, const binding::Sequence& arguments) = 0;
    // The listener hears the current state before this returns.
    virtual void addStatusListener(const binding::Reference<XStatusListener>& listener, const Url& url) = 0;
    // An empty complete text removes every registration of the listener.
    virtual void removeStatusListener(const binding::Reference<XStatusListener>& listener, const Url& url) = 0;
};

// The keys, assigned once; the same on every call.
binding::InterfaceKey DispatchKey();
binding::InterfaceKey StatusListenerKey();

// True when both references lead to the same object (by its root interface).
bool IsSameObject(binding::XInterface* a, binding::XInterface* b);

}  // namespace desktop
