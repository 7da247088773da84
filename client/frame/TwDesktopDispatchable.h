// The part of every dispatcher the desktop reaches: executing a URL and
// registering status listeners, the operations a desktop adapter forwards.
#pragma once

#include "platform/binding/ustring.h"

class TwStatusListener;

class TwDesktopDispatchable {
public:
    virtual ~TwDesktopDispatchable() = default;
    virtual void Execute(const binding::UString& url) = 0;
    virtual void AddStatusListener(TwStatusListener* listener, const binding::UString& url) = 0;
    virtual void RemoveStatusListener(TwStatusListener* listener, const binding::UString& url) = 0;

protected:
    TwDesktopDispatchable() = default;
    TwDesktopDispatchable(const TwDesktopDispatchable&) = delete;
    TwDesktopDispatchable& operator=(const TwDesktopDispatchable&) = delete;
};
