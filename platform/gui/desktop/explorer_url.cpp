/*
 * Builds a child's URL by joining texts and reads the result back: the query's keys give the node
 * kind, and the kind gives the service name to create. A longer URL can therefore change kind, as
 * ".component:tw/?serveruid" is the servers and the same with "=5" appended is one server.
 */
#include "platform/gui/desktop/explorer_url.h"

namespace desktop {

std::string JoinExplorerUrl(std::string_view parent, std::string_view text) {
    std::string url(parent);
    if (parent.find('?') == std::string_view::npos) url += '/';
    else if (text.empty() || text.front() != '=') url += '&';
    url += text;
    return url;
}

ExplorerNodeKind KindOfExplorerUrl(std::string_view url) {
    const size_t query = url.find('?');
    if (query == std::string_view::npos) return url == kExplorerRootUrl ? ExplorerNodeKind::kRoot : ExplorerNodeKind::kNone;
    bool folder = false;
    bool server = false;
    bool servers = false;
    std::string_view rest = url.substr(query + 1);
    for (;;) {
        const size_t end = rest.find('&');
        // On the last pair end is npos, so substr takes all that is left; a key without "=" is
        // taken whole in the same way.
        const std::string_view pair = rest.substr(0, end);
        const size_t equals = pair.find('=');
        const std::string_view key = pair.substr(0, equals);
        // "serveruid=" names the server entry with the empty uid (the
        // default one); only the bare key stands for the list of servers.
        const bool valued = equals != std::string_view::npos;
        // A user outranks the other kinds, so the search can stop here. The others are only noted,
        // because their rank and not their order decides: "type=1&serveruid=5" is a folder either
        // way round.
        if (key == "calendaruid") return ExplorerNodeKind::kUser;
        if (key == "cfg" || key == "type") folder = true;
        if (key == "serveruid") (valued ? server : servers) = true;
        if (end == std::string_view::npos) break;
        rest = rest.substr(end + 1);
    }
    if (folder) return ExplorerNodeKind::kFolder;
    if (server) return ExplorerNodeKind::kServer;
    if (servers) return ExplorerNodeKind::kServers;
    return ExplorerNodeKind::kNone;
}

std::u16string ExplorerServiceName(ExplorerNodeKind kind) {
    switch (kind) {
        case ExplorerNodeKind::kRoot: return u"kelvarn.Tw.TwRootExplorerComponent";
        case ExplorerNodeKind::kServers: return u"kelvarn.Tw.TwServersExplorerComponent";
        case ExplorerNodeKind::kServer: return u"kelvarn.Tw.TwServerExplorerComponent";
        case ExplorerNodeKind::kUser: return u"kelvarn.Tw.TwUserExplorerComponent";
        case ExplorerNodeKind::kFolder: return u"kelvarn.Tw.TwFolderExplorerComponent";
        case ExplorerNodeKind::kNone: break;
    }
    return {};
}

}  // namespace desktop
