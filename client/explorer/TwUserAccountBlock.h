// A user's account on the user's settings page: name, login, password
// (masked), e-mail and the two rights boxes. The boxes are offered only to
// administrators; the server decides what an update may change.
#pragma once

#include "platform/gui/check_box.h"
#include "platform/gui/window.h"

class FmxControl;
struct TwResource;

class TwUserAccountBlock {
public:
    // Takes the six controls below page. Without isAdmin the two boxes are
    // hidden; readOnly disables all six; onlyAdmin disables "!IsAdmin", so
    // the last administrator cannot drop the flag himself.
    void Bind(FmxControl* page, bool readOnly, bool isAdmin, bool onlyAdmin);
    void Load(const TwResource& resource);
    void Store(TwResource& resource) const;
    void FocusLogin();

    gui::Window GetName() const { return name_; }
    gui::Window GetLogin() const { return login_; }
    gui::Window GetPassword() const { return password_; }
    gui::Window GetEMail() const { return email_; }
    gui::CheckBox GetIsAdmin() const { return isAdmin_; }
    gui::CheckBox GetMayRemoveForeignItems() const { return mayRemove_; }

private:
    gui::Window name_;
    gui::Window login_;
    gui::Window password_;
    gui::Window email_;
    gui::CheckBox isAdmin_;
    gui::CheckBox mayRemove_;
};
