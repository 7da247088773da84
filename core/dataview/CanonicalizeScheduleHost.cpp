#include "core/dataview/CanonicalizeScheduleHost.h"

#include "core/dataview/TwScheduleServer.h"
#include "core/remote/TwScheduleUrl.h"

bool CanonicalizeScheduleHost(const TwScheduleServer& server, binding::UString& url) {
    if (server.GetPort().IsEmpty()) return false;
    binding::UString host, port, user, path;
    // A URL with a path stays as written: built again it would lose the path
    // (MakeScheduleUrl writes none) and name another calendar.
    if (!ParseScheduleUrl(url, host, port, user, path) || port.IsEmpty() || !path.IsEmpty()) return false;
    if (host == server.GetHostName() || !server.IsOwnHost(host)) return false;
    binding::UString canonical;
    MakeScheduleUrl(canonical, server.GetHostName(), port, user, binding::UString());
    if (canonical.IsEmpty() || canonical == url) return false;
    url = canonical;
    return true;
}
