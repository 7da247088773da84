// The users of the schedule server whose data this thread is reading, as the
// upgrade of items stored by older versions needs them: an owner's or a
// participant's uid becomes that user's calendar URL. The server installs
// itself for the thread while it loads a calendar (TwUserDirectoryScope);
// code reading objects elsewhere finds no directory.
#pragma once

#include "platform/binding/ustring.h"

class TwUserDirectory {
public:
    // False when the server has no user with that uid.
    virtual bool FindUserCalendarUrl(const binding::UString& uid, binding::UString& url) = 0;
    virtual bool FindUserName(const binding::UString& uid, binding::UString& name) = 0;

    // The directory installed for this thread; null outside every scope.
    static TwUserDirectory* GetCurrent();

protected:
    ~TwUserDirectory() = default;
};

// Installs a directory for this thread while it lives; scopes nest.
class TwUserDirectoryScope {
public:
    explicit TwUserDirectoryScope(TwUserDirectory* directory);
    ~TwUserDirectoryScope();
    TwUserDirectoryScope(const TwUserDirectoryScope&) = delete;
    TwUserDirectoryScope& operator=(const TwUserDirectoryScope&) = delete;

private:
    TwUserDirectory* previous_;
};
