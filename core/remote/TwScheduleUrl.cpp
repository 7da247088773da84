#include "core/remote/TwScheduleUrl.h"

#include "platform/tools/string.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/osl/socket_address.h"
#include "platform/tools/url.h"

namespace {

constexpr std::string_view kScheduleScheme = ".schedule";
constexpr std::string_view kBaseUrl = ".schedule://test/";

using binding::Narrow;
using binding::Wide;

// Digits only, at most 65535; anything else is no port (0).
uint16_t PortOf(std::string_view text) {
    if (text.empty()) return 0;
    uint32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return 0;
        value = value * 10 + static_cast<uint32_t>(c - '0');
        if (value > 0xFFFF) return 0;
    }
    return static_cast<uint16_t>(value);
}

struct ScheduleParts {
    std::string host;
    uint16_t port = 0;
    std::string user;
    std::string path;  // without the leading "/"
};

// Only a URL whose scheme is the schedule scheme: one that merely holds the
// text elsewhere (a mailto path) is no calendar address. The one form made
// is ".schedule://login@host:port/": the login in the URL's user part,
// where a URL carries a user, and the path "/". The form with the login as
// the path ("host:port/login") is never made: two forms of one calendar
// would not compare as the same.
std::optional<ScheduleParts> Split(const binding::UString& text) {
    const tools::Url url(Narrow(text));
    if (!url.IsValid() || !url.HasAuthority() || !tools::EqualsIgnoreAsciiCase(url.GetScheme(), kScheduleScheme)) {
        return std::nullopt;
    }
    ScheduleParts parts{url.GetHost(), url.GetPort(), url.GetUser(), url.GetPath()};
    if (!parts.path.empty() && parts.path.front() == '/') parts.path.erase(0, 1);
    return parts;
}

// Equal texts, or numeric hosts that name one address however written. No
// name is looked up: a dead resolver would stall every caller.
bool SameHost(const std::string& a, const std::string& b) {
    if (tools::EqualsIgnoreAsciiCase(a, b)) return true;
    const osl::SocketAddress x = osl::SocketAddress::FromNumericHost(a);
    return x.IsValid() && x.SameHost(osl::SocketAddress::FromNumericHost(b));
}

}  // namespace

void MakeScheduleUrl(binding::UString& out, const binding::UString& host, const binding::UString& port,
                     const binding::UString& user, const binding::UString&) {
    tools::Url url(kBaseUrl);
    if (!url.SetHost(Narrow(host)) || !url.SetPort(PortOf(Narrow(port))) || !url.SetUser(Narrow(user))) {
        out = binding::UString();
        return;
    }
    out = Wide(url.GetText());
}

bool ParseScheduleUrl(const binding::UString& url, binding::UString& host, binding::UString& port,
                      binding::UString& user, binding::UString& path) {
    const std::optional<ScheduleParts> parts = Split(url);
    if (!parts) return false;
    host = Wide(parts->host);
    port = parts->port == 0 ? binding::UString() : Wide(std::to_string(parts->port));
    user = Wide(parts->user);
    path = Wide(parts->path);
    return true;
}

bool IsSameScheduleUrl(const binding::UString& a, const binding::UString& b) {
    const std::optional<ScheduleParts> x = Split(a);
    const std::optional<ScheduleParts> y = Split(b);
    if (!x || !y) return a == b;
    return x->port == y->port && x->user == y->user && x->path == y->path && SameHost(x->host, y->host);
}
