/*
 * Checks and replaces the one stored administration password. SetPassword and Verify first decode
 * the scrambled text with keyText_; a change then hashes the result and writes it through the
 * accessor, while a check compares it with the stored value. A stored value in the old form is
 * compared as decoded text and rewritten as a hash on a match.
 */
#include "daemons/qadmind/PasswordStore.h"

#include "daemons/qadmind/PasswordScrambler.h"
#include "daemons/skeleton/DaemonPropertyAccessor.h"

#include <sodium.h>

#include <optional>

namespace {

// Wipes a decoded password when it goes.
struct Secret {
    std::string text;
    ~Secret() {
        sodium_memzero(text.data(), text.size());
        text.clear();
    }
};

// sodium_memcmp takes the same time wherever the bytes differ, but needs equal lengths, so the
// sizes are compared first.
bool EqualSecrets(std::string_view a, std::string_view b) {
    return a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

PasswordStore::PasswordStore(std::string keyText, DaemonPropertyAccessor* accessor)
    : keyText_(std::move(keyText)), accessor_(accessor) {}

DaemonPropertyAccessor* PasswordStore::Accessor() const {
    return accessor_ != nullptr ? accessor_ : DaemonPropertyAccessor::GetCurrent();
}

// The result carries its own salt and cost limits, so hashing one password twice gives two
// different texts; compare through crypto_pwhash_str_verify, never with ==.
std::string PasswordStore::Hash(std::string_view plain) {
    if (sodium_init() < 0) return "";
    char hash[crypto_pwhash_STRBYTES] = {};
    if (crypto_pwhash_str(hash, plain.data(), plain.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
        return "";
    }
    return hash;
}

bool PasswordStore::Verify(std::string_view /*user*/, std::string_view scrambled) {
    DaemonPropertyAccessor* accessor = Accessor();
    if (accessor == nullptr || sodium_init() < 0) return false;
    Secret plain;
    {
        std::optional<std::string> decoded = PasswordScrambler::Decrypt(scrambled, keyText_);
        if (!decoded) return false;
        plain.text.swap(*decoded);
    }
    Secret stored{accessor->GetString(kPasswordProperty, "")};
    // An empty value is no hash, so without this return it would go on to the old-form comparison
    // below.
    if (stored.text.empty()) return false;
    if (stored.text.rfind(kHashPrefix, 0) == 0) {
        return crypto_pwhash_str_verify(stored.text.c_str(), plain.text.data(), plain.text.size()) == 0;
    }
    Secret legacy;
    {
        std::optional<std::string> decoded = PasswordScrambler::Decrypt(stored.text, keyText_);
        if (!decoded) return false;
        legacy.text.swap(*decoded);
    }
    if (!EqualSecrets(legacy.text, plain.text)) return false;
    const std::string hash = Hash(plain.text);
    // A failed write does not fail the check: the old form stays and the next success tries again.
    if (!hash.empty()) (void)accessor->SetString(kPasswordProperty, hash);
    return true;
}

bool PasswordStore::SetPassword(std::string_view scrambled) {
    std::optional<std::string> decoded = PasswordScrambler::Decrypt(scrambled, keyText_);
    if (!decoded) return false;
    Secret plain;
    plain.text.swap(*decoded);
    return SetPlainPassword(plain.text);
}

bool PasswordStore::SetPlainPassword(std::string& plain) {
    DaemonPropertyAccessor* accessor = Accessor();
    if (accessor == nullptr || plain.empty()) return false;
    const std::string hash = Hash(plain);
    return !hash.empty() && accessor->SetString(kPasswordProperty, hash);
}
