// English words for the operating system's error numbers, for the texts a
// user reads: the C library's own text follows the process locale, and a
// box must say the same in every language setting.
#pragma once

#include <string>

namespace tools {

// "permission denied", "no space left on the device", ...; an unlisted
// number is named by its value, and 0 (errno untouched) says so.
std::string SystemErrorText(int number);

// For ENOSPC or EDQUOT met making or writing path: which limit of its file
// system was reached ("the disk is full", "the disk has no free inodes left
// (no file can be made there)", "the disk quota is used up"); empty for any
// other number.
std::string FullDiskText(int number, const std::string& path);

}  // namespace tools
