/*
 * Matches a participant's calendar URL to a configured server and asks that server's data view for
 * the Uid of the URL's user. The URL is split once, the loop compares port and host with each
 * server, and AskForUser runs the Login query on each match that has a connection and a view until
 * one answers. A server that fails a step is passed over, and the next is tried.
 */
#include "client/itemforms/FindParticipantUserUid.h"

#include <algorithm>
#include <memory>

#include "client/options/TwCalendarServerPath.h"
#include "client/options/TwOptions.h"
#include "client/session/TwClientSession.h"
#include "client/session/TwResourceRecords.h"
#include "client/session/TwServerConnection.h"
#include "core/remote/TwScheduleUrl.h"
#include "core/values/ItemPropertyNames.h"
#include "core/values/TwPropertyLists.h"
#include "core/values/TwPropertySetUpdate.h"
#include "core/values/TwValueHolder.h"
#include "platform/tools/diagnostics.h"

namespace {

using binding::UString;

// Host names are compared, not resolved: no name lookup blocks the window,
// and servers are matched by the host their URL names, as peers are.
UString HostKey(const UString& host) {
    std::u16string text(host.View());
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; });
    if (text == u"localhost") text = u"127.0.0.1";
    return UString(text);
}

// A query that succeeds but finds no resource, or a resource without values, also gives false; of
// several hits the first is read.
bool AskForUser(const TwClientDataView::DataViewRef& view, const UString& login, UString& uid) {
    TwValueHolder value;
    InsertUString(value, login);
    TwPropertySetUpdateList found;
    if (!QueryResources(*view, u"Login", value, {item_names::kUid}, found, "busy view",
                        "a participant's user cannot be looked up", tools::DiagnosticLevel::kInfo) ||
        found.Count() == 0 || found.At(0)->Values.Count() == 0) {
        return false;
    }
    return ExtractUString(found.At(0)->Values.At(0)->Value, uid);
}

}  // namespace

bool FindParticipantUserUid(const UString& calendarUrl, UString& uid, TwClientDataView::DataViewRef& dataView) {
    UString host, port, user, path;
    if (!ParseScheduleUrl(calendarUrl, host, port, user, path)) return false;
    // Without a port the host plays no part: it is cleared here and the comparison below skips it,
    // so a server whose URL has no port either matches whatever its host.
    if (port.IsEmpty()) host = UString();
    TwClientSession* running = TwClientSession::GetIfExists();
    if (running == nullptr) return false;
    TwClientSession& session = *running;
    const TwCalendarServerPathList& servers = session.GetOptions().CalendarServers;
    for (uint16_t i = servers.Count(); i-- > 0;) {
        const TwCalendarServerPath& server = *servers.At(i);
        UString serverHost, serverPort;
        SplitServerUrl(server.ServerURL, serverHost, serverPort);
        if (serverPort != port) continue;
        if (!serverPort.IsEmpty() && HostKey(serverHost) != HostKey(host)) continue;
        const std::shared_ptr<TwServerConnection> connection = session.GetServerConnection(server);
        if (!connection) continue;
        const LocalDataViewRef local = connection->GetDataView(false);
        if (local.object == nullptr) continue;
        const TwClientDataView::DataViewRef view(local.object);
        if (AskForUser(view, user, uid)) {
            // The view is handed out only together with a found user; until then dataView stays as
            // the caller passed it.
            dataView = view;
            return true;
        }
    }
    return false;
}
