#include "core/remote/TwScheduleUrl.h"

#include "platform/tools/string.h"

#include <arpa/inet.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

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

std::optional<ScheduleParts> Split(const binding::UString& text) {
    const tools::Url url(Narrow(text));
    if (!url.IsValid() || !url.HasAuthority() || !tools::EqualsIgnoreAsciiCase(url.GetScheme(), kScheduleScheme)) {
        return std::nullopt;
    }
    ScheduleParts parts{url.GetHost(), url.GetPort(), url.GetUser(), url.GetPath()};
    if (!parts.path.empty() && parts.path.front() == '/') parts.path.erase(0, 1);
    return parts;
}

// The 16 address bytes of a numeric IPv4 or IPv6 host (IPv4 in its mapped
// IPv6 form), so differently written addresses compare equal.
std::optional<std::array<uint8_t, 16>> NumericAddress(const std::string& host) {
    std::array<uint8_t, 16> bytes{};
    in_addr v4{};
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1) {
        bytes[10] = 0xFF;
        bytes[11] = 0xFF;
        std::memcpy(bytes.data() + 12, &v4, 4);
        return bytes;
    }
    in6_addr v6{};
    if (inet_pton(AF_INET6, host.c_str(), &v6) == 1) {
        std::memcpy(bytes.data(), &v6, 16);
        return bytes;
    }
    return std::nullopt;
}

bool SameHost(const std::string& a, const std::string& b) {
    if (tools::EqualsIgnoreAsciiCase(a, b)) return true;
    const auto x = NumericAddress(a);
    const auto y = NumericAddress(b);
    return x && y && *x == *y;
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
