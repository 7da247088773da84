/*
 * Forwards checks and changes to the password store, letting a change through only while this
 * object's latest check succeeded; otherwise setPassword does nothing.
 */
#include "daemons/qadmind/PasswordManager.h"

PasswordManager::PasswordManager(std::string keyText)
    : AdminObject(admin::kXPasswordManagerDecl), store_(std::move(keyText)) {}

bool PasswordManager::checkPassword(const std::string& user, const std::string& scrambled) {
    const bool accepted = store_.Verify(user, scrambled);
    loggedIn_ = accepted;
    return accepted;
}

void PasswordManager::setPassword(const std::string& scrambled) {
    if (loggedIn_) (void)store_.SetPassword(scrambled);
}
