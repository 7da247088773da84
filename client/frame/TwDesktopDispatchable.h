// The part of every dispatcher the desktop reaches: executing a URL and
// registering status listeners. On demand it gives one desktop adapter, the
// remote object the desktop uses as the dispatcher's dispatch object; the
// adapter lives while the dispatcher holds it or the desktop does.
#pragma once

#include "platform/binding/reference.h"
#include "platform/binding/ustring.h"

class TwDesktopDispatchAdapter;
class TwStatusListener;

class TwDesktopDispatchable {
public:
    // Lets the adapter go.
    virtual ~TwDesktopDispatchable();
    virtual void Execute(const binding::UString& url) = 0;
    virtual void AddStatusListener(TwStatusListener* listener, const binding::UString& url) = 0;
    virtual void RemoveStatusListener(TwStatusListener* listener, const binding::UString& url) = 0;

    // The adapter, made on first use; the same one afterwards.
    TwDesktopDispatchAdapter* GetDesktopAdapter();
    // Withdraws the adapter's registrations, tells its desktop listeners
    // the object goes away, and drops this dispatcher's hold. From then on
    // the adapter's operations do nothing.
    void ReleaseDesktopAdapter();

protected:
    TwDesktopDispatchable();
    TwDesktopDispatchable(const TwDesktopDispatchable&) = delete;
    TwDesktopDispatchable& operator=(const TwDesktopDispatchable&) = delete;

private:
    binding::Reference<TwDesktopDispatchAdapter> adapter_;  // the dispatcher's hold
};
