// Reading a password from a program's input: one line, echo off while a
// terminal types it.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace tools {

// One line of input without its line end (a trailing CR goes too). The rest
// of a line over longest bytes is read and dropped, never kept: tooLong is
// set and line comes back wiped. False at the end of the input with nothing
// read, or for a line that was too long.
bool ReadPasswordLine(std::FILE* input, std::string& line, bool& tooLong, size_t longest);

}  // namespace tools
