// The scrambled form in which administration passwords travel: DES in ECB
// mode under a key derived from a key text, each cipher byte 0x00 written
// as 0x11 0x10 and 0x11 as 0x11 0x11, so the text holds no zero byte. Peers
// send this form, so it stays byte for byte as it always was.
//
// Scrambling hides nothing from whoever knows the key text (every client
// does): the daemon only decodes what arrives and never keeps or logs the
// result. The cipher is libcrypto's DES from its legacy provider, loaded
// into a library context of our own so nothing else in the process sees it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

class PasswordScrambler {
public:
    // The key text the daemon and its clients use unless the daemon
    // profile's setting names another.
    static constexpr std::string_view kDefaultKeyText = "Qv8#tAdm";
    // The setting of qadmind's profile that holds the key text.
    static constexpr std::string_view kKeyTextSetting = "PasswordKey";

    // 8 printable ASCII characters.
    static bool IsValidKeyText(std::string_view keyText);

    // The scrambled form of text; nothing when the cipher is not available.
    static std::optional<std::string> Encrypt(std::string_view text, std::string_view keyText);
    // The text a scrambled form holds (each block up to its first zero
    // byte); nothing for a malformed form (ending in a lone 0x11) or when
    // the cipher is not available.
    static std::optional<std::string> Decrypt(std::string_view scrambled, std::string_view keyText);
};
