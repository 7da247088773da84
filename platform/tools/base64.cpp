#include "platform/tools/base64.h"

#include <sodium.h>

#include <algorithm>

namespace tools {

namespace {

constexpr int kVariant = sodium_base64_VARIANT_ORIGINAL;
// Whole groups decode alike with and without padding; the loose reading
// counts its "=" itself.
constexpr int kUnpaddedVariant = sodium_base64_VARIANT_ORIGINAL_NO_PADDING;
constexpr char kStrictSkipped[] = " \t\r\n";

// Room for what text decodes to.
size_t DecodedRoom(size_t characters) { return characters / 4 * 3 + 3; }

// Bytes libsodium would misread: it takes every byte above 0x7F for "/"
// (its look-up works on a signed char), and finds the skipped characters
// with strchr, which would take a NUL for one of them.
bool HoldsMisreadBytes(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) { return c == '\0' || static_cast<uint8_t>(c) > 0x7F; });
}

std::optional<std::vector<uint8_t>> DecodeStrict(std::string_view text) {
    std::vector<uint8_t> bytes(DecodedRoom(text.size()));
    size_t size = 0;
    if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), kStrictSkipped, &size, nullptr,
                          kVariant) != 0) {
        return std::nullopt;
    }
    bytes.resize(size);
    return bytes;
}

std::optional<std::vector<uint8_t>> DecodeLoose(std::string_view text) {
    const size_t whole = text.size() / 4 * 4;
    std::string groups(text);
    // padsThrough[g]: the "=" in groups 0..g, each of which costs group g a byte.
    std::vector<size_t> padsThrough(whole / 4);
    size_t pads = 0;
    for (size_t i = 0; i < groups.size(); ++i) {
        if (groups[i] == '=') {
            groups[i] = 'A';
            ++pads;
        }
        if (i < whole && i % 4 == 3) padsThrough[i / 4] = pads;
    }
    // A group cut short still has to be made of base64 characters.
    std::string tail = groups.substr(whole);
    if (!tail.empty()) {
        tail.resize(4, 'A');
        uint8_t ignored[3];
        if (sodium_base642bin(ignored, sizeof ignored, tail.data(), tail.size(), nullptr, nullptr, nullptr,
                              kUnpaddedVariant) != 0) {
            return std::nullopt;
        }
    }
    std::vector<uint8_t> bytes(whole / 4 * 3);
    if (whole > 0 && sodium_base642bin(bytes.data(), bytes.size(), groups.data(), whole, nullptr, nullptr, nullptr,
                                       kUnpaddedVariant) != 0) {
        return std::nullopt;
    }
    if (pads == 0) return bytes;
    size_t kept = 0;
    for (size_t g = 0; g < padsThrough.size(); ++g) {
        const size_t keep = padsThrough[g] < 3 ? 3 - padsThrough[g] : 0;
        for (size_t i = 0; i < keep; ++i) bytes[kept++] = bytes[g * 3 + i];
    }
    bytes.resize(kept);
    return bytes;
}

}  // namespace

std::string EncodeBase64(std::span<const uint8_t> bytes, const Base64Lines& lines) {
    const size_t groups = lines.width / 4;
    const size_t perLine = groups == 0 ? bytes.size() : groups * 3;
    std::string out;
    if (bytes.empty()) return out;
    const size_t lineCount = (bytes.size() + perLine - 1) / perLine;
    out.reserve(sodium_base64_ENCODED_LEN(bytes.size(), kVariant) +
                lineCount * (lines.indent.size() + lines.end.size()));
    for (size_t at = 0; at < bytes.size(); at += perLine) {
        const size_t n = std::min(perLine, bytes.size() - at);
        out += lines.indent;
        const size_t start = out.size();
        const size_t room = sodium_base64_ENCODED_LEN(n, kVariant);  // with its closing NUL
        out.resize(start + room);
        sodium_bin2base64(out.data() + start, room, bytes.data() + at, n, kVariant);
        out.resize(start + room - 1);
        out += lines.end;
    }
    return out;
}

std::optional<std::vector<uint8_t>> DecodeBase64(std::string_view text, Base64Reading reading) {
    if (HoldsMisreadBytes(text)) return std::nullopt;
    return reading == Base64Reading::kStrict ? DecodeStrict(text) : DecodeLoose(text);
}

}  // namespace tools
