// One line of an ini text as the tree's one profile reader sees it: a
// section header, a key line or nothing (empty, or a comment). Profiles
// (profile_file.h) and twserver.conf are read through it, so a line means
// the same in both.
//
// Around names and values blanks are not part of them, and neither is a
// carriage return (a CR LF line end split at the LF). A header is a line
// whose first non-blank character is "[" with a "]" at least two characters
// further; its name lies between the "[" and the last "]". Any other line
// that is neither empty nor a comment is a key line: the key stands before
// its first "=", the value after it.
#pragma once

#include <string_view>

namespace os2 {

// What one kind of file takes for a header and a comment.
struct ProfileSyntax {
    bool sections = true;                 // "[name]" lines open sections
    std::string_view commentMarks = ";";  // a line starting with one is a comment
};

struct ProfileLine {
    enum class Kind { kNothing, kSection, kKey };

    Kind kind = Kind::kNothing;
    std::string_view name;   // the section or the key; a view into the line
    std::string_view value;  // a key line's text after its "="
    bool hasValue = false;   // the key line holds "="
};

ProfileLine ParseProfileLine(std::string_view line, const ProfileSyntax& syntax = ProfileSyntax{});

}  // namespace os2
