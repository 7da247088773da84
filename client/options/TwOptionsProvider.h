// What the option records need from the layers above them: the session's
// configuration record, the host name of its local server and the user a
// server path is logged in as, and the explorer's property dialog of a task
// or event folder. The session installs
// one provider at start and removes it at stop (GUI thread). Without one
// there is no configuration, the host is empty and a dialog ends cancelled.
#pragma once

#include <cstdint>

#include "platform/binding/ustring.h"

class TwResourcePairTable;
struct TwCalendarServerPath;
struct TwEnvironmentOptions;
struct TwOptions;

class TwOptionsProvider {
public:
    enum class FolderKind : uint8_t { kTask, kEvent };

    // The session's configuration record; null when there is none.
    virtual TwOptions* GetOptions() = 0;
    // The host name of the client's local server core.
    virtual binding::UString GetLocalHostName() = 0;
    // The Uid and Login of the user the session's view of path's server is
    // logged in as; false when no view of it is connected (the default).
    virtual bool GetLoggedInUser(const TwCalendarServerPath& path, binding::UString& uid, binding::UString& login);
    // Runs the folder property dialog on environment and options: 1 when
    // confirmed, anything else when cancelled.
    virtual int RunFolderDialog(FolderKind kind, TwEnvironmentOptions& environment, TwOptions& options) = 0;
    // The (display name, property name) table of an item kind ("Task",
    // "Event", "Participant"); null when there is none. It lives as long as
    // the library.
    virtual const TwResourcePairTable* GetItemKindNameTable(const binding::UString& kind);

    // Null removes the provider; the caller keeps it alive while installed.
    static void Install(TwOptionsProvider* provider);
    static TwOptionsProvider* Get();

protected:
    ~TwOptionsProvider() = default;
};
