/*
 * Splits a URL text into parts, lets callers change them one at a time, and puts the text together
 * again. The constructor runs Parse, which cuts the text from the outside in and leaves the part
 * between "//" and the path to ParseAuthority; a failure at any point resets the whole object.
 * Each setter checks its value first, then stores it, updates the flags that depend on it and
 * calls Render, which rebuilds text_. Decode and Encode are the two ends of the percent form for
 * user, password and host.
 */
#include "platform/tools/url.h"

#include <optional>

namespace tools {
namespace {

bool IsControl(char c) {
    // Plain char may be signed: without the cast a byte such as 0xC3 would be negative and count
    // as below 0x20.
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F;
}

bool HasControl(std::string_view text) {
    for (char c : text)
        if (IsControl(c)) return true;
    return false;
}

bool IsSchemeChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '-' || c == '.';
}

bool IsValidScheme(std::string_view scheme) {
    if (scheme.empty()) return false;
    for (char c : scheme)
        if (!IsSchemeChar(c)) return false;
    return true;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes %XX; a "%" without two hex digits stays as it is. None when the
// result holds a control character.
std::optional<std::string> Decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
            c = static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        }
        // Tested after decoding, so "%0D" is refused just as a raw CR is.
        if (IsControl(c)) return std::nullopt;
        out += c;
    }
    return out;
}

void Encode(std::string_view text, std::string_view reserved, std::string& out) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (char c : text) {
        // "%" is encoded whatever the reserved set is; otherwise a user named "a%41" would be read
        // back as "aA".
        if (c == '%' || reserved.find(c) != std::string_view::npos) {
            const auto u = static_cast<unsigned char>(c);
            out += '%';
            out += kHex[u >> 4];
            out += kHex[u & 15];
        } else {
            out += c;
        }
    }
}

// Characters that end or split the user part, the password and the host.
constexpr std::string_view kUserReserved = ":@/?#[]";
// ":" may stay in a password because ParseAuthority splits at the first one: "u:a:b@h" gives user
// "u" and password "a:b".
constexpr std::string_view kPasswordReserved = "@/?#[]";
// ":" is left out here since Render puts a host that holds one in brackets.
constexpr std::string_view kHostReserved = "@/?#[]";

// Digits only, at most 65535; an empty text is no port.
std::optional<uint16_t> ParsePort(std::string_view text) {
    uint32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<uint32_t>(c - '0');
        // Checked after every digit, so value never exceeds 655359 and a long run of digits cannot
        // overflow it.
        if (value > 65535) return std::nullopt;
    }
    return static_cast<uint16_t>(value);
}

}  // namespace

Url::Url(std::string_view text) {
    // Parse fills the members as it goes, so a failure may leave some set; the assignment below
    // clears them.
    if (Parse(text)) {
        valid_ = true;
        text_ = text;
    } else {
        *this = Url();
    }
}

bool Url::Parse(std::string_view text) {
    if (HasControl(text)) return false;
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos) return false;
    scheme_ = text.substr(0, colon);
    if (!IsValidScheme(scheme_)) return false;
    std::string_view rest = text.substr(colon + 1);

    // The fragment goes first, since a "?" behind "#" belongs to it: "a:b#c?d" has the fragment
    // "c?d" and no query.
    if (const size_t hash = rest.find('#'); hash != std::string_view::npos) {
        has_fragment_ = true;
        fragment_ = rest.substr(hash + 1);
        rest = rest.substr(0, hash);
    }
    if (const size_t question = rest.find('?'); question != std::string_view::npos) {
        has_query_ = true;
        query_ = rest.substr(question + 1);
        rest = rest.substr(0, question);
    }
    if (rest.starts_with("//")) {
        authority_ = true;
        rest.remove_prefix(2);
        const size_t slash = rest.find('/');
        const std::string_view authority = rest.substr(0, slash);
        // The path keeps its leading "/"; with no slash the authority runs to the end and the path
        // is empty.
        path_ = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
        return ParseAuthority(authority);
    }
    path_ = rest;
    return true;
}

bool Url::ParseAuthority(std::string_view authority) {
    // The last "@" ends the user part; a password may not hold one unencoded,
    // but a host never does.
    if (const size_t at = authority.rfind('@'); at != std::string_view::npos) {
        has_user_info_ = true;
        std::string_view info = authority.substr(0, at);
        authority = authority.substr(at + 1);
        if (const size_t colon = info.find(':'); colon != std::string_view::npos) {
            has_password_ = true;
            auto password = Decode(info.substr(colon + 1));
            if (!password) return false;
            password_ = std::move(*password);
            info = info.substr(0, colon);
        }
        auto user = Decode(info);
        if (!user) return false;
        user_ = std::move(*user);
    }

    std::string_view host;
    std::string_view port;
    bool has_port = false;
    if (authority.starts_with('[')) {
        const size_t close = authority.find(']');
        // A "]" at index 1 means the empty "[]", which is no host.
        if (close == std::string_view::npos || close == 1) return false;
        host = authority.substr(1, close - 1);
        const std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after[0] != ':') return false;
            has_port = true;
            port = after.substr(1);
        }
    } else {
        // The first ":" ends the host, so an unbracketed "::1" leaves ":1" as the port and fails
        // in ParsePort.
        const size_t colon = authority.find(':');
        host = authority.substr(0, colon);
        if (colon != std::string_view::npos) {
            has_port = true;
            port = authority.substr(colon + 1);
        }
        if (host.find_first_of("[]") != std::string_view::npos) return false;
    }
    if (host.find_first_of("[]@") != std::string_view::npos) return false;
    auto decoded_host = Decode(host);
    if (!decoded_host) return false;
    host_ = std::move(*decoded_host);
    if (has_port) {
        const std::optional<uint16_t> value = ParsePort(port);
        if (!value) return false;
        // A bare "host:" passes with port 0, the value for no port, and Render then drops its ":".
        port_ = *value;
    }
    return true;
}

void Url::Render() {
    // Behind an authority a path must open with "/" to read back as a path.
    if (authority_ && !path_.empty() && path_[0] != '/') path_.insert(0, 1, '/');
    std::string text = scheme_;
    text += ':';
    if (authority_) {
        text += "//";
        if (has_user_info_) {
            Encode(user_, kUserReserved, text);
            if (has_password_) {
                text += ':';
                Encode(password_, kPasswordReserved, text);
            }
            text += '@';
        }
        // Without brackets ParseAuthority would take the first ":" of "::1" for the start of the
        // port.
        if (host_.find(':') != std::string::npos) {
            text += '[';
            Encode(host_, kHostReserved, text);
            text += ']';
        } else {
            Encode(host_, kHostReserved, text);
        }
        if (port_ != 0) {
            text += ':';
            text += std::to_string(port_);
        }
    }
    text += path_;
    // The flag and not an empty string decides whether the mark is written, so "a:b?" keeps its
    // "?" when another part is set.
    if (has_query_) {
        text += '?';
        text += query_;
    }
    if (has_fragment_) {
        text += '#';
        text += fragment_;
    }
    text_ = std::move(text);
}

bool Url::SetScheme(std::string_view scheme) {
    if (!valid_ || !IsValidScheme(scheme)) return false;
    scheme_ = scheme;
    Render();
    return true;
}

bool Url::SetUser(std::string_view user) {
    if (!valid_ || HasControl(user)) return false;
    user_ = user;
    // A password keeps the "@" even when the user is emptied: password "p" alone gives ":p@host".
    has_user_info_ = !user_.empty() || !password_.empty();
    authority_ = authority_ || has_user_info_;
    Render();
    return true;
}

bool Url::SetPassword(std::string_view password) {
    if (!valid_ || HasControl(password)) return false;
    password_ = password;
    has_password_ = !password_.empty();
    has_user_info_ = !user_.empty() || !password_.empty();
    authority_ = authority_ || has_user_info_;
    Render();
    return true;
}

bool Url::SetHost(std::string_view host) {
    if (!valid_ || HasControl(host)) return false;
    host_ = host;
    authority_ = true;
    Render();
    return true;
}

bool Url::SetPort(uint16_t port) {
    if (!valid_) return false;
    port_ = port;
    authority_ = authority_ || port != 0;
    Render();
    return true;
}

bool Url::SetPath(std::string_view path) {
    // A "?" or "#" in the path would read back as the start of the query or the fragment.
    if (!valid_ || HasControl(path) || path.find_first_of("?#") != std::string_view::npos) return false;
    if (!authority_ && path.starts_with("//")) return false;  // would read back as an authority
    path_ = path;
    Render();
    return true;
}

bool Url::DecodePath() {
    if (!valid_) return false;
    std::string out;
    out.reserve(path_.size());
    for (size_t i = 0; i < path_.size(); ++i) {
        if (path_[i] == '%' && i + 2 < path_.size() && HexValue(path_[i + 1]) >= 0 && HexValue(path_[i + 2]) >= 0) {
            const char c = static_cast<char>(HexValue(path_[i + 1]) * 16 + HexValue(path_[i + 2]));
            // An escape of these three is passed over undecoded: only its "%" is copied below and
            // its digits follow as plain characters, so "a%20b%3Fc" becomes "a b%3Fc".
            if (c != '%' && c != '?' && c != '#') {
                out += c;
                i += 2;
                continue;
            }
        }
        out += path_[i];
    }
    // SetPath has the last word: a decoded control character is refused, and so is a result
    // opening with "//" when there is no authority, as from "a:%2F%2Fx".
    return SetPath(out);
}

bool Url::SetQuery(std::string_view query) {
    if (!valid_ || HasControl(query) || query.find('#') != std::string_view::npos) return false;
    query_ = query;
    has_query_ = !query_.empty();
    Render();
    return true;
}

bool Url::SetFragment(std::string_view fragment) {
    if (!valid_ || HasControl(fragment)) return false;
    fragment_ = fragment;
    has_fragment_ = !fragment_.empty();
    Render();
    return true;
}

std::string FileUrlOf(std::string_view path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string url = "file://";
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                           (byte >= '0' && byte <= '9') || std::string_view("-._~/").find(c) != std::string_view::npos;
        if (plain) {
            url += c;
        } else {
            url += '%';
            url += kHex[byte >> 4];
            url += kHex[byte & 0xF];
        }
    }
    return url;
}

}  // namespace tools
