#include "core/remote/TwScheduleUrl.h"

#include "platform/tools/string.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <sys/socket.h>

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

std::u16string ScheduleUrlKey(const binding::UString& url) {
    const std::optional<ScheduleParts> parts = Split(url);
    // A text that is no calendar URL is compared as it is.
    if (!parts) return u"t" + std::u16string(url.View());
    std::string host = parts->host;
    const osl::SocketAddress numeric = osl::SocketAddress::FromNumericHost(host);
    if (numeric.IsValid()) {
        host = numeric.GetHostName();
        // An IPv4-mapped IPv6 address is the same host as its IPv4 form.
        constexpr std::string_view kMapped = "::ffff:";
        if (host.starts_with(kMapped) &&
            osl::SocketAddress::FromNumericHost(host.substr(kMapped.size())).Family() == AF_INET) {
            host.erase(0, kMapped.size());
        }
    } else {
        for (char& c : host) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
    }
    // Each part with its length, so no two sets of parts read alike.
    std::string key = "u" + std::to_string(parts->port);
    const std::string* const pieces[] = {&host, &parts->user, &parts->path};
    for (const std::string* part : pieces) {
        key += " " + std::to_string(part->size()) + ":" + *part;
    }
    // Byte for byte: a user or path need not be UTF-8.
    return std::u16string(key.begin(), key.end());
}

bool IsSameScheduleUrl(const binding::UString& a, const binding::UString& b) {
    const std::optional<ScheduleParts> x = Split(a);
    const std::optional<ScheduleParts> y = Split(b);
    if (!x || !y) return a == b;
    return x->port == y->port && x->user == y->user && x->path == y->path && SameHost(x->host, y->host);
}
