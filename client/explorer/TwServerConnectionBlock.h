// The connection controls of a server dialog's shown page: host and port of
// a remote server, or the port on which the local calendar is shared, with
// the login and password used there.
#pragma once

#include <cstdint>

#include "client/options/TwCalendarServerPath.h"
#include "platform/gui/check_box.h"
#include "platform/gui/window.h"

class FmxControl;

class TwServerConnectionBlock {
public:
    // The port a new remote server is offered: twserver's own.
    static constexpr uint16_t kServerPort = 7117;

    // Takes the controls below page; each may be missing. "!Sharing" is
    // offered only when the client settings allow calendar sharing.
    void Bind(FmxControl* page);
    void Load(const TwCalendarServerPath& path);
    // The controls into path: the URL of a remote page, the share port of
    // the local one; then login, password and sharing. Check first.
    void Store(TwCalendarServerPath& path) const;

    // 0 when the page's values can be stored; else the message to show
    // and, in field, the control to put the user in.
    uint16_t Check(gui::Window& field) const;

    gui::Window GetServer() const { return server_; }
    gui::Window GetPort() const { return port_; }
    gui::Window GetLogin() const { return login_; }
    gui::Window GetPassword() const { return password_; }
    gui::CheckBox GetSharing() const { return sharing_; }

private:
    gui::Window server_;
    gui::Window port_;
    gui::Window login_;
    gui::Window password_;
    gui::CheckBox sharing_;
};

// A port text: a decimal 1 to 65535, nothing else.
bool ParsePort(const std::string& text, uint16_t& port);
// A host a URL can carry as it stands: not empty, no ":", "/", "@", blanks
// or control characters; or an IPv6 address, which the URL brackets.
bool IsPlainHost(const std::string& host);
