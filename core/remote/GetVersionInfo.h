// The core library's version record: 51 bytes, build time at 0, build date
// at 20, release "517" at 40, the letter 'i' at 45 and the build number
// "4191" at 46, each text NUL-terminated. Every call makes a new record,
// owned by the caller.
#pragma once

#include <array>
#include <cstddef>
#include <memory>

using TwVersionRecord = std::array<char, 51>;

inline constexpr size_t kTwVersionTimeOffset = 0;
inline constexpr size_t kTwVersionDateOffset = 20;
inline constexpr size_t kTwVersionReleaseOffset = 40;
inline constexpr size_t kTwVersionLetterOffset = 45;
inline constexpr size_t kTwVersionBuildOffset = 46;

std::unique_ptr<TwVersionRecord> GetVersionInfo();
