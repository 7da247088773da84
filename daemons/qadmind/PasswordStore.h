// The administration password as the daemon keeps it: an Argon2id hash in
// the property "Password" of qadmind, read and written through the current
// property accessor. Passwords arrive scrambled and are decoded only to be
// checked or hashed; no password, plain or scrambled, is logged or kept.
//
// With no password stored every check fails, so nobody takes a daemon
// whose password was never set. A stored value that is no hash is a
// password in the old scrambled form: it is decoded for the check and
// replaced by its hash on the first success.
#pragma once

#include <string>
#include <string_view>

class DaemonPropertyAccessor;

class PasswordStore {
public:
    static constexpr std::string_view kPasswordProperty = "Password";
    static constexpr std::string_view kHashPrefix = "$argon2id$";

    // keyText decodes the scrambled texts; accessor null: the current one.
    explicit PasswordStore(std::string keyText, DaemonPropertyAccessor* accessor = nullptr);

    // Whether the scrambled password is the stored one; the user name plays
    // no part.
    bool Verify(std::string_view user, std::string_view scrambled);
    // Stores the hash of the scrambled password; false (nothing changed)
    // for a malformed or empty password or a failed write.
    bool SetPassword(std::string_view scrambled);
    // Stores the hash of a plain password (the command line's way in).
    bool SetPlainPassword(std::string& plain);

    // An Argon2id hash of plain ("" when hashing failed).
    static std::string Hash(std::string_view plain);

private:
    DaemonPropertyAccessor* Accessor() const;

    const std::string keyText_;
    DaemonPropertyAccessor* const accessor_;
};
