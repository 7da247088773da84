// The remote object through which a client checks the administration
// password and, once its check succeeded, sets a new one. One object per
// request to its factory, so each keeps its own state: every check sets it
// to the check's result.
#pragma once

#include "daemons/qadmind/AdminObject.h"
#include "daemons/qadmind/PasswordStore.h"

#include <atomic>
#include <string>

class PasswordManager : public AdminObject<admin::XPasswordManager> {
public:
    explicit PasswordManager(std::string keyText);

    bool checkPassword(const std::string& user, const std::string& scrambled) override;
    // Ignored unless the last check succeeded.
    void setPassword(const std::string& scrambled) override;

private:
    PasswordStore store_;
    std::atomic<bool> loggedIn_{false};
};
