// English words for the operating system's error numbers, for the texts a
// user reads: the C library's own text follows the process locale, and a
// box must say the same in every language setting.
#pragma once

#include <string>

namespace tools {

// "permission denied", "no space left on the device", ...; an unlisted
// number is named by its value, and 0 (errno untouched) says so.
std::string SystemErrorText(int number);

// What is used up on the file system that holds path, or would hold it:
// "the disk has no free inodes left (no file can be made there)", "the disk
// is full", or empty when neither is.
std::string UsedUpText(const std::string& path);
// For ENOSPC or EDQUOT met making or writing path: which limit of its file
// system was reached (UsedUpText, else "the disk is full"; "the disk quota
// is used up"); empty for any other number.
std::string FullDiskText(int number, const std::string& path);
// The C library's text for number met at path, led by FullDiskText where
// that names the limit: "the disk is full (No space left on device)".
std::string FileErrorText(int number, const std::string& path);

}  // namespace tools
