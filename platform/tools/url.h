// URLs of the tools layer: "scheme://[user[:password]@]host[:port][/path]
// [?query][#fragment]" (hosts with ":" in brackets, "[::1]"), and the form
// without an authority, "scheme:path[?query][#fragment]" (".rox:tw/name").
// A parsed URL gives back its text exactly until something is set; after a
// change the text is written anew from the parts.
// User, password and host are read percent-decoded and written with the
// characters that would break the form percent-encoded; path, query and
// fragment are kept as written. No part may hold a control character, so
// no URL carries CR, LF or NUL into a header or a system call.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tools {

class Url {
public:
    Url() = default;  // invalid and empty
    // A malformed text (no scheme, a port that is not a number up to 65535,
    // an unclosed bracket, a control character) gives an invalid Url.
    explicit Url(std::string_view text);

    bool IsValid() const { return valid_; }
    // The URL as text; empty when invalid.
    const std::string& GetText() const { return text_; }

    const std::string& GetScheme() const { return scheme_; }
    // True for the "scheme://" form.
    bool HasAuthority() const { return authority_; }
    const std::string& GetUser() const { return user_; }
    const std::string& GetPassword() const { return password_; }
    // Without brackets: "[::1]" gives "::1".
    const std::string& GetHost() const { return host_; }
    // 0 when the URL has no port.
    uint16_t GetPort() const { return port_; }
    const std::string& GetPath() const { return path_; }
    const std::string& GetQuery() const { return query_; }
    const std::string& GetFragment() const { return fragment_; }

    // The setters do nothing on an invalid Url and return false when the
    // value cannot stand in its place; the Url is then unchanged.
    [[nodiscard]] bool SetScheme(std::string_view scheme);
    // User, password, host and a port turn a URL without an authority into
    // the "scheme://" form.
    [[nodiscard]] bool SetUser(std::string_view user);
    [[nodiscard]] bool SetPassword(std::string_view password);
    [[nodiscard]] bool SetHost(std::string_view host);
    // 0 removes the port.
    [[nodiscard]] bool SetPort(uint16_t port);
    // In the "scheme://" form a path that does not start with "/" gets one.
    [[nodiscard]] bool SetPath(std::string_view path);
    // Sets the path to itself percent-decoded. Escapes of "%", "?" and "#"
    // stay, so the decoded path neither splits the URL nor decodes twice;
    // false (nothing changed) when a control character would come out.
    [[nodiscard]] bool DecodePath();
    // An empty query or fragment removes it with its "?" or "#".
    [[nodiscard]] bool SetQuery(std::string_view query);
    [[nodiscard]] bool SetFragment(std::string_view fragment);

private:
    [[nodiscard]] bool Parse(std::string_view text);
    [[nodiscard]] bool ParseAuthority(std::string_view authority);
    void Render();

    bool valid_ = false;
    bool authority_ = false;
    bool has_user_info_ = false;  // an "@" stands before the host
    bool has_password_ = false;   // a ":" stands in the user part
    bool has_query_ = false;
    bool has_fragment_ = false;
    std::string text_;
    std::string scheme_;
    std::string user_;
    std::string password_;
    std::string host_;
    uint16_t port_ = 0;
    std::string path_;
    std::string query_;
    std::string fragment_;
};

// The "file:" URL of a system path: "file://" and the path, every byte but
// letters, digits and "-._~/" percent-encoded.
std::string FileUrlOf(std::string_view path);

}  // namespace tools
