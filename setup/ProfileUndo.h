// What an installation changed in the daemon profile, and how to take it
// back: the profile is read before the change (Take) and after it
// (Settle), and the sections that differ are kept with both forms. Undo
// puts back what the change made, key by key: a key it added goes, a value
// it changed gets its old value again, and a key that someone changed since
// is left as it is. The record can be saved beside an installation, so a
// removal run takes back the same change later.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

class ProfileUndo {
public:
    // Keys by their name in lower case (names compare without regard to
    // case): the name as written, and the value.
    using Keys = std::map<std::string, std::pair<std::string, std::string>>;
    // Sections the same way, by lower-case name.
    using Sections = std::map<std::string, std::pair<std::string, Keys>>;

    // Reads profile as it is before the change; false with why when it
    // cannot be read (a missing file is an empty profile).
    bool Take(const std::string& profile, std::string& why);
    // Reads it after the change and keeps what differs.
    bool Settle(std::string& why);
    // Whether the change touched nothing.
    bool IsEmpty() const { return before_.empty() && after_.empty(); }
    // Takes the change back as above; false with why when the profile cannot
    // be read or written (what could be put back is put back).
    bool Undo(std::string& why) const;

    // The record as a profile at file (made anew, 0600), and read back for
    // the profile named; nothing with why when it cannot be read.
    bool Save(const std::string& file, std::string& why) const;
    static std::optional<ProfileUndo> Load(const std::string& file, const std::string& profile, std::string& why);

private:
    static std::optional<Sections> Read(const std::string& profile, std::string& why);

    std::string profile_;
    Sections before_;  // touched sections only, once settled
    Sections after_;
};
