// A server URL taken apart: "scheme://host:port/path". Each part may be
// empty; a text without "://" is all host (a pipe name, a module, a
// program), and the server kind follows from the scheme alone. An IPv6
// host stands in brackets ("rox://[::1]:7540") and is given without them.
#pragma once

#include <string>
#include <string_view>

struct RoxUrl {
    // Server kinds by scheme.
    enum Kind { kModule = 0, kExecutable = 1, kRemote = 2, kLocal = 3, kJava = 4, kUnknown = 5 };

    std::string host;
    std::string port;
    std::string scheme;
    std::string path;

    static RoxUrl Parse(std::string_view text);
    // The kind of the scheme, compared exactly.
    static Kind KindOf(std::string_view scheme);
    Kind GetKind() const { return KindOf(scheme); }
};
