// What a print template file "tw*.vor" tells about itself: its title, its
// info entries (0: the kind of item it prints, "event" or "task"; 1 to n-1:
// its names, joined without separator; 2 also the range kind) and the
// printout it makes. The file is a UTF-8 text of ours:
//   TidewellPrintTemplate 1
//   Title=Day
//   Info=event
//   Info=day,
//   Printout=day
// Template folders are writable by the user, so the reader trusts nothing:
// a file over the size cap, without the first line, with an unknown line or
// too many entries is not a template.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/binding/ustring.h"

struct TwPrintTemplateInfo {
    static constexpr size_t kMaxFileSize = 64 * 1024;
    static constexpr size_t kMaxInfoEntries = 32;

    binding::UString title;
    std::vector<binding::UString> info;
    binding::UString printout;

    // False when path is no readable template; *this is then empty.
    bool Read(const std::string& path);
    // The same from the file's text.
    bool ReadText(std::string_view text);
    // The same from a "file:" URL.
    bool ReadUrl(const binding::UString& url);
    // The file's text; line breaks in the values become spaces.
    std::string Write() const;

    // The joined info entries 1 to n-1.
    binding::UString JoinedNames() const;

    // The "file:" URL of a system path, reserved characters percent-encoded,
    // and the path of such a URL (nothing for another or a malformed URL).
    static binding::UString FileUrlOf(std::string_view path);
    static std::optional<std::string> PathOfFileUrl(const binding::UString& url);
};
