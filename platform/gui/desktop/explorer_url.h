// How the desktop's explorer names its nodes: a child's URL is its parent's
// URL joined with the text the parent reported, and the keys of a URL's
// query pick the node class the desktop creates for it.
#pragma once

#include <string>
#include <string_view>

namespace desktop {

// The URL the explorer gives its root node.
inline constexpr char kExplorerRootUrl[] = ".component:tw";

enum class ExplorerNodeKind { kNone, kRoot, kServers, kServer, kUser, kFolder };

// "/" after a URL without a query, nothing before a text that starts with
// "=" (the value of the parent's last key), "&" otherwise.
std::string JoinExplorerUrl(std::string_view parent, std::string_view text);

// The class by the query's keys: "calendaruid" a user, "cfg" or "type" a
// folder, "serveruid" with a value a server (also the empty value, the
// default server's uid) and without one the servers;
// the root URL is the root; anything else names no node.
ExplorerNodeKind KindOfExplorerUrl(std::string_view url);

// The service name the node class is registered under; empty for kNone.
std::u16string ExplorerServiceName(ExplorerNodeKind kind);

}  // namespace desktop
