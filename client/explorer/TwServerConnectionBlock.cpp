/*
 * Moves a calendar server's address and login between a TwCalendarServerPath and the controls of a
 * dialog page. Bind comes first and sets the starting state. Whether the page has a "!Server"
 * control decides how Check and Store work: with it, host and port form a URL; without it, the
 * port is the one the local calendar is shared on. Store does not validate the host, so Check has
 * to pass before it.
 */
#include "client/explorer/TwServerConnectionBlock.h"

#include <arpa/inet.h>

#include <string>

#include "client/explorer/TwServerPropertyDialog.h"
#include "client/forms/FmxControl.h"
#include "client/session/TwClientFolders.h"
#include "client/session/TwServerConnection.h"

namespace {

using binding::UString;

constexpr char kAllowCalendarSharing[] = "AllowCalendarSharing";
constexpr char kAllowClearTextRemote[] = "AllowClearTextRemote";

FmxControl* Child(FmxControl* page, const char16_t* name) {
    return page != nullptr ? page->FindChild(UString(name)) : nullptr;
}

gui::Window WindowOf(FmxControl* page, const char16_t* name) {
    FmxControl* control = Child(page, name);
    return control != nullptr ? control->GetWindow(true) : gui::Window();
}

}  // namespace

// The limit of five characters keeps value at 99999 or less, so it cannot overflow before the
// range test. "07117" gives 7117, while "0", "70000" and "+80" are refused. On failure port is
// left as it was.
bool ParsePort(const std::string& text, uint16_t& port) {
    if (text.empty() || text.size() > 5) return false;
    uint32_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<uint32_t>(c - '0');
    }
    if (value < 1 || value > 65535) return false;
    port = static_cast<uint16_t>(value);
    return true;
}

bool IsPlainHost(const std::string& host) {
    if (host.empty()) return false;
    // An IPv6 address, which the URL brackets.
    in6_addr v6{};
    // "::1" is accepted here, before the loop would refuse its colons. "[::1]" and "host:80" are
    // not addresses to inet_pton and fail on the colon.
    if (::inet_pton(AF_INET6, host.c_str(), &v6) == 1) return true;
    for (const char c : host) {
        // Where char is signed, a byte above 0x7F would be negative and pass for a control
        // character; the cast prevents that.
        const auto u = static_cast<unsigned char>(c);
        if (c == ':' || c == '/' || c == '@' || c == ' ' || u < 0x20 || u == 0x7F) return false;
    }
    return true;
}

void TwServerConnectionBlock::Bind(FmxControl* page) {
    if (FmxControl* hidden = Child(page, u"!SharingProperties")) {
        hidden->SetHidden(true);
        // The window may not exist, so marking the control hidden and hiding its window are
        // separate steps.
        gui::Window window = hidden->PeekWindow();
        if (!window.IsEmpty()) window.Show(false);
    }
    server_ = WindowOf(page, u"!Server");
    port_ = WindowOf(page, u"!Port");
    login_ = WindowOf(page, u"!Login");
    password_ = WindowOf(page, u"!Password");
    sharing_ = gui::CheckBox::From(WindowOf(page, u"!Sharing"));
    // Whatever the form says, a password is never shown.
    if (!password_.IsEmpty()) password_.SetStyle(password_.GetStyle() | gui::kStylePassword);
    if (sharing_.IsEmpty() && !port_.IsEmpty()) port_.Enable(true);
    // Without the setting the connection never offers the calendar, so the
    // box offers nothing either.
    if (!sharing_.IsEmpty() && !ReadClientFlag(kAllowCalendarSharing, false)) sharing_.Enable(false);
    if (!port_.IsEmpty()) {
        // This is just the offer for a new entry; Load replaces it with the path's own port.
        const uint16_t port = server_.IsEmpty() ? TwCalendarServerPath::kDefaultSharePort : kServerPort;
        port_.SetText(std::to_string(port));
    }
}

void TwServerConnectionBlock::Load(const TwCalendarServerPath& path) {
    // Here the path decides and not the page: a path with a URL has its port taken from that URL,
    // one without shows its SharePort.
    if (!path.ServerURL.IsEmpty()) {
        UString host, port;
        SplitServerUrl(path.ServerURL, host, port);
        if (!server_.IsEmpty()) server_.SetText(binding::Narrow(host));
        if (!port_.IsEmpty()) port_.SetText(binding::Narrow(port));
    } else if (!port_.IsEmpty()) {
        port_.SetText(std::to_string(path.SharePort));
    }
    if (!login_.IsEmpty()) login_.SetText(binding::Narrow(path.Login));
    if (!password_.IsEmpty()) password_.SetText(binding::Narrow(path.Password));
    if (!sharing_.IsEmpty()) sharing_.SetChecked(path.ShareCalendar != 0);
}

// Tests run in the order host, port, clear text, and the first failure wins. On success field is
// left unchanged, so the caller must go by the returned number. The parsed port is discarded,
// since only its validity counts here.
uint16_t TwServerConnectionBlock::Check(gui::Window& field) const {
    uint16_t port = 0;
    if (!server_.IsEmpty()) {
        const std::string host = server_.GetText();
        if (!IsPlainHost(host)) {
            field = server_;
            return TwServerPropertyDialog::kBadHostText;
        }
        // A URL may leave the port out; one given must be a port.
        if (!port_.IsEmpty() && !port_.GetText().empty() && !ParsePort(port_.GetText(), port)) {
            field = port_;
            return TwServerPropertyDialog::kBadPortText;
        }
        // A host that is not loopback needs the client setting, which counts as off when absent.
        if (!TwServerConnection::IsLoopbackHost(binding::Wide(host)) && !ReadClientFlag(kAllowClearTextRemote, false)) {
            field = server_;
            return TwServerPropertyDialog::kClearTextText;
        }
        return 0;
    }
    // On the local page an empty port is an error, because there is no URL that could leave it
    // out.
    if (!port_.IsEmpty() && !ParsePort(port_.GetText(), port)) {
        field = port_;
        return TwServerPropertyDialog::kBadPortText;
    }
    return 0;
}

void TwServerConnectionBlock::Store(TwCalendarServerPath& path) const {
    if (!server_.IsEmpty()) {
        const std::string port = port_.IsEmpty() ? std::string() : port_.GetText();
        // "rox://host" stays without the colon when no port is given.
        if (port.empty()) {
            const std::string host = server_.GetText();
            path.ServerURL = binding::Wide(host.find(':') == std::string::npos ? "rox://" + host : "rox://[" + host + "]");
        } else {
            MakeServerUrl(path.ServerURL, binding::Wide(server_.GetText()), binding::Wide(port));
        }
    } else if (!port_.IsEmpty()) {
        uint16_t port = 0;
        // A text that is no port leaves the path's SharePort as it was.
        if (ParsePort(port_.GetText(), port)) path.SharePort = port;
    }
    if (!login_.IsEmpty()) path.Login = binding::Wide(login_.GetText());
    if (!password_.IsEmpty()) path.Password = binding::Wide(password_.GetText());
    // A page without the sharing box stores 0, whatever the path held before.
    path.ShareCalendar = !sharing_.IsEmpty() && sharing_.IsChecked() ? 1 : 0;
}
