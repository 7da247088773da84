// Base64 (the standard alphabet with "=" padding) on libsodium's codec: the
// tree's one encoder and decoder. Writers choose how lines are folded;
// readers choose between the standard form and the loose one that vCard and
// vCalendar readers take from other programs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

// Lines of at most width characters (rounded down to whole groups of four),
// each led by indent and closed by end. A width under 4 writes one line.
struct Base64Lines {
    size_t width = 0;
    std::string_view indent = {};
    std::string_view end = {};
};

enum class Base64Reading {
    // Whole groups, padded; blanks and line ends between them are passed over.
    kStrict,
    // Every character counts and is read in groups of four: "=" reads as "A"
    // and each one met so far takes a byte off its own group and every later
    // one; a last group cut short gives nothing. Any character outside the
    // alphabet fails, blanks and line ends too.
    kLoose,
};

// No bytes give no lines at all.
std::string EncodeBase64(std::span<const uint8_t> bytes, const Base64Lines& lines = {});
// The bytes text stands for; nothing when it is not base64 as read.
[[nodiscard]] std::optional<std::vector<uint8_t>> DecodeBase64(std::string_view text,
                                                               Base64Reading reading = Base64Reading::kStrict);

}  // namespace tools
