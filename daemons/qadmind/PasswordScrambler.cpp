/*
 * Scrambles text into a string without zero bytes and turns it back. Encrypt pads the text with
 * zeros to whole 8-byte blocks, enciphers them with DES-ECB under a key folded from the key text,
 * and escapes two byte values in the result; Decrypt takes the same steps in reverse. Both share
 * one cipher object, created on first use, and return no value when the cipher cannot be run.
 */
#include "daemons/qadmind/PasswordScrambler.h"

#include <openssl/evp.h>
#include <openssl/provider.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

constexpr size_t kBlock = 8;
constexpr unsigned char kEscape = 0x11;
constexpr unsigned char kEscapedZero = 0x10;

// DES-ECB from the legacy provider in a library context of its own.
class DesCipher {
public:
    // OpenSSL 3 keeps single DES in its legacy provider, and loading it into a separate context
    // leaves the rest of the process with its own set of providers. If any step fails, cipher_
    // stays null and each later Run returns false.
    DesCipher() {
        context_ = OSSL_LIB_CTX_new();
        if (!context_) return;
        legacy_ = OSSL_PROVIDER_load(context_, "legacy");
        base_ = OSSL_PROVIDER_load(context_, "default");
        if (legacy_) cipher_ = EVP_CIPHER_fetch(context_, "DES-ECB", nullptr);
    }
    ~DesCipher() {
        // The cipher goes before the providers it came from, and the context that holds them goes
        // last.
        EVP_CIPHER_free(cipher_);
        if (base_) (void)OSSL_PROVIDER_unload(base_);
        if (legacy_) (void)OSSL_PROVIDER_unload(legacy_);
        OSSL_LIB_CTX_free(context_);
    }
    DesCipher(const DesCipher&) = delete;
    DesCipher& operator=(const DesCipher&) = delete;

    static const DesCipher& Get() {
        static const DesCipher cipher;
        return cipher;
    }

    // Enciphers or deciphers whole blocks in place.
    bool Run(std::vector<unsigned char>& data, const std::array<unsigned char, kBlock>& key, bool encrypt) const {
        if (!cipher_) return false;
        if (data.empty()) return true;
        std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(),
                                                                              &EVP_CIPHER_CTX_free);
        // Padding is switched off because the callers pad with zeros themselves; data must
        // therefore be a multiple of eight bytes, and the output is exactly as long as the input.
        if (!context ||
            EVP_CipherInit_ex2(context.get(), cipher_, key.data(), nullptr, encrypt ? 1 : 0, nullptr) != 1 ||
            EVP_CIPHER_CTX_set_padding(context.get(), 0) != 1) {
            return false;
        }
        std::vector<unsigned char> out(data.size() + kBlock);
        int written = 0;
        if (EVP_CipherUpdate(context.get(), out.data(), &written, data.data(), static_cast<int>(data.size())) != 1 ||
            static_cast<size_t>(written) != data.size()) {
            return false;
        }
        std::copy(out.begin(), out.begin() + written, data.begin());
        std::fill(out.begin(), out.end(), 0);
        return true;
    }

private:
    OSSL_LIB_CTX* context_ = nullptr;
    OSSL_PROVIDER* legacy_ = nullptr;
    OSSL_PROVIDER* base_ = nullptr;
    EVP_CIPHER* cipher_ = nullptr;
};

// Mirrors the bits of a byte: 0x01 becomes 0x80, and 0xC2 becomes 0x43.
unsigned char Reversed(unsigned char byte) {
    unsigned char result = 0;
    for (int bit = 0; bit < 8; ++bit) {
        if (byte & (1u << bit)) result = static_cast<unsigned char>(result | (0x80u >> bit));
    }
    return result;
}

// The key block: each character doubled and folded in by exclusive or. The
// scrambling's key schedule reads each key byte from its least significant
// bit, where DES reads from the most significant one: reversing the bits of
// every byte gives the same schedule from a standard DES.
std::array<unsigned char, kBlock> MakeKey(std::string_view keyText) {
    std::array<unsigned char, kBlock> key{};
    for (size_t i = 0; i < keyText.size(); ++i) {
        // Characters beyond the eighth fold onto the first bytes again. With an eight-character
        // key each byte comes from one character: 'a' is 0x61, doubled 0xC2, and 0x43 once its
        // bits are reversed.
        key[i % kBlock] ^= static_cast<unsigned char>(static_cast<unsigned char>(keyText[i]) * 2u);
    }
    for (unsigned char& byte : key) byte = Reversed(byte);
    return key;
}

// Rounds up to a multiple of eight: 5 bytes become 8, while 8 stay 8 and 0 stay 0.
void PadToBlocks(std::vector<unsigned char>& data) { data.resize((data.size() + kBlock - 1) / kBlock * kBlock, 0); }

}  // namespace

bool PasswordScrambler::IsValidKeyText(std::string_view keyText) {
    if (keyText.size() != kBlock) return false;
    for (char ch : keyText) {
        // Bytes above 0x7F fail whether char is signed, where they are negative, or unsigned,
        // where they exceed 0x7E.
        if (ch < 0x20 || ch > 0x7E) return false;
    }
    return true;
}

std::optional<std::string> PasswordScrambler::Encrypt(std::string_view text, std::string_view keyText) {
    std::vector<unsigned char> data(text.begin(), text.end());
    PadToBlocks(data);
    const bool done = DesCipher::Get().Run(data, MakeKey(keyText), true);
    std::string scrambled;
    if (done) {
        for (unsigned char byte : data) {
            // Byte 0x00 becomes the pair 0x11 0x10, and 0x11 becomes 0x11 0x11, so the result can
            // be handled as a zero-terminated string; at worst it is twice as long as the blocks.
            if (byte == 0) {
                scrambled += static_cast<char>(kEscape);
                scrambled += static_cast<char>(kEscapedZero);
            } else if (byte == kEscape) {
                scrambled += static_cast<char>(kEscape);
                scrambled += static_cast<char>(kEscape);
            } else {
                scrambled += static_cast<char>(byte);
            }
        }
    }
    std::fill(data.begin(), data.end(), 0);
    if (!done) return std::nullopt;
    return scrambled;
}

std::optional<std::string> PasswordScrambler::Decrypt(std::string_view scrambled, std::string_view keyText) {
    std::vector<unsigned char> data;
    data.reserve(scrambled.size());
    for (size_t i = 0; i < scrambled.size(); ++i) {
        const auto byte = static_cast<unsigned char>(scrambled[i]);
        if (byte != kEscape) {
            data.push_back(byte);
            continue;
        }
        // A lone escape at the end names no byte: the form is damaged.
        if (i + 1 == scrambled.size()) return std::nullopt;
        data.push_back(static_cast<unsigned char>(scrambled[++i]) == kEscapedZero ? 0 : kEscape);
    }
    PadToBlocks(data);
    if (!DesCipher::Get().Run(data, MakeKey(keyText), false)) {
        std::fill(data.begin(), data.end(), 0);
        return std::nullopt;
    }
    std::string text;
    for (size_t block = 0; block < data.size(); block += kBlock) {
        // Each block is read up to its first zero, which drops the padding: "hello" was enciphered
        // as eight bytes and comes back as five characters.
        for (size_t i = block; i < block + kBlock && data[i] != 0; ++i) text += static_cast<char>(data[i]);
    }
    std::fill(data.begin(), data.end(), 0);
    return text;
}
