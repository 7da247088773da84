// Tells which set the 8-bit text of one card, event or task was written in
// when the file names none and the text is not UTF-8. Latin text with
// accents stays Windows-1252, however its bytes pair up; a set the file
// names elsewhere comes next, the one that reads it with the fewest C1
// controls (bytes no writer means as such), where that is no more than
// Windows-1252 reads it with; then the one of Shift_JIS, GB18030, Big5 and
// EUC-KR that reads all of it and reads it more plainly than the others
// (more of the characters their languages use most); then Mac Roman for
// bytes Windows-1252 lacks. Text that reads whole in a set of several
// bytes a character but in none better than the rest is told so.
// An instance keeps its converters between calls; one thread at a time.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/tools/named_charset.h"

class TwVCharsetGuess {
public:
    struct Choice {
        std::string set;  // the CHARSET the texts read in; empty: Windows-1252
        std::string why;  // the note for the report; empty: nothing to tell
    };

    // texts: every unnamed 8-bit text of one object; namedSets: the sets the
    // file names, first seen first.
    Choice Choose(const std::vector<std::string>& texts, const std::vector<std::string>& namedSets);
    // Drops the converters.
    void Clear() noexcept { converters_.clear(); }

private:
    tools::NamedCharset* Converter(const std::string& name);

    std::map<std::string, std::unique_ptr<tools::NamedCharset>> converters_;
};
