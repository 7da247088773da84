/*
 * Splits a server URL into scheme, host, port and path by searching for the separators, and maps a
 * scheme to a server kind through a small table. Malformed text is not reported: a missing
 * separator leaves its part empty. The kind is looked up apart from the split, so an unknown
 * scheme still parses.
 */
#include "rox/RoxUrl.h"

namespace {

struct SchemeKind {
    std::string_view scheme;
    RoxUrl::Kind kind;
};

constexpr SchemeKind kSchemes[] = {
    {"dll", RoxUrl::kModule}, {"exe", RoxUrl::kExecutable}, {"rox", RoxUrl::kRemote},
    {"local", RoxUrl::kLocal}, {"java", RoxUrl::kJava},
};

}  // namespace

RoxUrl RoxUrl::Parse(std::string_view text) {
    RoxUrl url;
    std::string_view rest = text;
    if (const size_t mark = rest.find("://"); mark != std::string_view::npos) {
        url.scheme = rest.substr(0, mark);
        rest = rest.substr(mark + 3);
    }
    bool hasPort = false;
    // An IPv6 host is bracketed, for the colons it holds; the host is kept
    // without its brackets.
    if (rest.starts_with('[')) {
        if (const size_t close = rest.find(']'); close != std::string_view::npos) {
            url.host = rest.substr(1, close - 1);
            rest = rest.substr(close + 1);
            const bool port = rest.starts_with(':');
            if (port) rest = rest.substr(1);
            const size_t slash = rest.find('/');
            if (port) url.port = rest.substr(0, slash);
            if (slash != std::string_view::npos) url.path = rest.substr(slash + 1);
            return url;
        }
    }
    if (const size_t colon = rest.find(':'); colon != std::string_view::npos) {
        url.host = rest.substr(0, colon);
        rest = rest.substr(colon + 1);
        hasPort = true;
    }
    // What is left before the slash is the port if a colon was found, else the host.
    std::string_view head = rest;
    if (const size_t slash = rest.find('/'); slash != std::string_view::npos) {
        head = rest.substr(0, slash);
        url.path = rest.substr(slash + 1);
    }
    (hasPort ? url.port : url.host) = head;
    return url;
}

RoxUrl::Kind RoxUrl::KindOf(std::string_view scheme) {
    for (const SchemeKind& entry : kSchemes) {
        if (entry.scheme == scheme) return entry.kind;
    }
    return kUnknown;
}
