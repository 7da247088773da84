/*
 * Checks the text rules that lead from a child's report to the class of its node. A child's text
 * is joined to its parent's URL, the keys in the joined URL decide the kind, and the kind decides
 * the service name. Each function works on its arguments alone, so the cases are plain tables that
 * need neither windows nor registered services.
 */
#include "platform/gui/desktop/explorer_url.h"

#include <gtest/gtest.h>

namespace {

using desktop::ExplorerNodeKind;

// The separator depends on both sides: "/" while the parent has no query, nothing when the text
// starts with "=", otherwise "&". An empty text still gets its "&", as the last case shows.
TEST(ExplorerUrl, JoinsChildTextToParent) {
    struct Case {
        const char* parent;
        const char* text;
        const char* joined;
    };
    static constexpr Case kCases[] = {
        // no query yet: a path step
        {".component:tw", "cmbview?serveruid", ".component:tw/cmbview?serveruid"},
        {".component:tw", "cmbview?type=task&cfg=U1", ".component:tw/cmbview?type=task&cfg=U1"},
        // the servers node's children fill in its key's value
        {".component:tw/cmbview?serveruid", "=S%2F1", ".component:tw/cmbview?serveruid=S%2F1"},
        // a server's children add keys
        {".component:tw/cmbview?serveruid=S1", "calendaruid=C&title=Ann",
         ".component:tw/cmbview?serveruid=S1&calendaruid=C&title=Ann"},
        // "=" counts only first; inside a text it is just a key's value
        {".component:tw/cmbview?serveruid=S1", "a=b", ".component:tw/cmbview?serveruid=S1&a=b"},
        {".component:tw/cmbview?serveruid=S1", "", ".component:tw/cmbview?serveruid=S1&"},
    };
    for (const Case& c : kCases) {
        // The first operand is made a std::string because two plain character pointers cannot be
        // added.
        SCOPED_TRACE(std::string(c.parent) + " + " + c.text);
        EXPECT_EQ(desktop::JoinExplorerUrl(c.parent, c.text), c.joined);
    }
}

// Both calendaruid and cfg win over serveruid. With serveruid alone the "=" decides: without it
// the URL means the list of servers, with it one server, even if the value is empty.
TEST(ExplorerUrl, KeysChooseTheNodeClass) {
    struct Case {
        const char* url;
        ExplorerNodeKind kind;
    };
    static constexpr Case kCases[] = {
        {".component:tw", ExplorerNodeKind::kRoot},
        {".component:tw/cmbview?serveruid", ExplorerNodeKind::kServers},
        // the default server's uid is empty
        {".component:tw/cmbview?serveruid=", ExplorerNodeKind::kServer},
        {".component:tw/cmbview?serveruid=S1", ExplorerNodeKind::kServer},
        {".component:tw/cmbview?serveruid=S%2F1&calendaruid=C&title=Ann", ExplorerNodeKind::kUser},
        // calendaruid wins wherever it stands
        {".component:tw/cmbview?calendaruid=C&serveruid=S1", ExplorerNodeKind::kUser},
        {".component:tw/cmbview?type=task&cfg=U1", ExplorerNodeKind::kFolder},
        {".component:tw/cmbview?cfg=U1", ExplorerNodeKind::kFolder},
        {".component:tw/cmbview?type=event", ExplorerNodeKind::kFolder},
        // a folder of a server is still a folder
        {".component:tw/cmbview?serveruid=S1&cfg=U1", ExplorerNodeKind::kFolder},
        // keys match whole: a value or a longer key does not count
        {".component:tw/cmbview?title=calendaruid", ExplorerNodeKind::kNone},
        {".component:tw/cmbview?serveruids=S1", ExplorerNodeKind::kNone},
        {".component:tw/cmbview?xcfg=1", ExplorerNodeKind::kNone},
        {".component:tw/cmbview", ExplorerNodeKind::kNone},
        {".component:tw/cmbview?", ExplorerNodeKind::kNone},
        {".component:twx", ExplorerNodeKind::kNone},
        {"", ExplorerNodeKind::kNone},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(desktop::KindOfExplorerUrl(c.url), c.kind);
    }
}

// The explorer tree test cuts the first 11 characters, "kelvarn.Tw.", off these names, so a
// changed prefix has to be changed there too.
TEST(ExplorerUrl, ServiceNamesFollowTheClass) {
    EXPECT_EQ(desktop::ExplorerServiceName(ExplorerNodeKind::kRoot), u"kelvarn.Tw.TwRootExplorerComponent");
    EXPECT_EQ(desktop::ExplorerServiceName(ExplorerNodeKind::kServers), u"kelvarn.Tw.TwServersExplorerComponent");
    EXPECT_EQ(desktop::ExplorerServiceName(ExplorerNodeKind::kServer), u"kelvarn.Tw.TwServerExplorerComponent");
    EXPECT_EQ(desktop::ExplorerServiceName(ExplorerNodeKind::kUser), u"kelvarn.Tw.TwUserExplorerComponent");
    EXPECT_EQ(desktop::ExplorerServiceName(ExplorerNodeKind::kFolder), u"kelvarn.Tw.TwFolderExplorerComponent");
    // The empty name means there is no service to make a node from.
    EXPECT_TRUE(desktop::ExplorerServiceName(ExplorerNodeKind::kNone).empty());
}

}  // namespace
