/*
 * Records how an installation changed a profile and reverses it key by key. Take keeps a full
 * reading in before_; Settle puts a second one in after_ and drops from both the sections that
 * came out alike, so Undo weighs only touched sections against a fresh reading. Save and Load
 * carry both forms through a record file. Settle reads the path that Take stored, so Take comes
 * first, and Undo needs either both calls or a loaded record.
 */
#include "setup/ProfileUndo.h"

#include "platform/os2/profile_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <system_error>
#include <vector>

namespace {

// The record's own sections: the list of touched sections, and each one's
// forms under these prefixes (no daemon's section starts with them).
constexpr std::string_view kRecordSection = "record";
constexpr std::string_view kProfileKey = "Profile";
constexpr std::string_view kTouchedSection = "touched sections";
// A touched section "web" is stored as "before:web" and "after:web"; a form that did not exist
// gets no section.
constexpr std::string_view kBeforePrefix = "before:";
constexpr std::string_view kAfterPrefix = "after:";

// Folds A to Z only, so the result does not depend on the locale.
std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    return lower;
}

// Section and key must already be in lower case. The pointer leads into sections and holds only
// while that entry stays unchanged.
const std::string* Value(const ProfileUndo::Sections& sections, const std::string& section, const std::string& key) {
    const auto s = sections.find(section);
    if (s == sections.end()) return nullptr;
    const auto k = s->second.second.find(key);
    return k == s->second.second.end() ? nullptr : &k->second.second;
}

// Null stands for an absent key: two absent keys are alike, but an absent key and an empty value
// are not.
bool SameValue(const std::string* a, const std::string* b) {
    return a == nullptr || b == nullptr ? a == b : *a == *b;
}

// Reads the section called name and files it under as, which lets Load take off the "before:" and
// "after:" prefixes. A missing key list without an error counts as a section that is not there,
// not as a failure.
bool ReadInto(os2::ProfileFile& file, const std::string& name, const std::string& as, ProfileUndo::Sections& into,
              std::string& why) {
    std::error_code error;
    const std::optional<std::vector<std::string>> keys = file.ListKeys(name, &error);
    if (!keys) {
        if (!error) return true;
        why = "cannot read " + file.GetFileName() + ": " + error.message();
        return false;
    }
    auto& section = into[Lower(as)];
    section.first = as;
    for (const std::string& key : *keys) {
        const std::optional<std::string> value = file.ReadString(name, key, "", &error);
        if (!value) {
            why = "cannot read " + file.GetFileName() + ": " + error.message();
            return false;
        }
        section.second[Lower(key)] = {key, *value};
    }
    // A section without keys is treated as absent, so a bare section left behind makes no
    // difference between two readings.
    if (section.second.empty()) into.erase(Lower(as));
    return true;
}

}  // namespace

std::optional<ProfileUndo::Sections> ProfileUndo::Read(const std::string& profile, std::string& why) {
    std::error_code error;
    const std::unique_ptr<os2::ProfileFile> file = os2::ProfileFile::Open(profile, &error);
    if (!file) {
        why = "cannot open " + profile + ": " + error.message();
        return std::nullopt;
    }
    // This is an empty map rather than nullopt, so when the installation creates the profile, all
    // it writes there counts as added.
    if (!std::filesystem::exists(file->GetFileName(), error)) return Sections{};
    const std::optional<std::vector<std::string>> names = file->ListSections(&error);
    if (!names) {
        why = "cannot read " + profile + ": " + error.message();
        return std::nullopt;
    }
    Sections sections;
    for (const std::string& name : *names) {
        if (!ReadInto(*file, name, name, sections, why)) return std::nullopt;
    }
    return sections;
}

bool ProfileUndo::Take(const std::string& profile, std::string& why) {
    profile_ = profile;
    std::optional<Sections> read = Read(profile, why);
    if (!read) return false;
    before_ = std::move(*read);
    // An after form from an earlier use would otherwise be saved or undone along with the new
    // before form.
    after_.clear();
    return true;
}

bool ProfileUndo::Settle(std::string& why) {
    std::optional<Sections> read = Read(profile_, why);
    if (!read) return false;
    after_ = std::move(*read);
    // The names are collected first because the loop below erases from both maps.
    std::set<std::string> names;
    for (const auto& [name, section] : before_) names.insert(name);
    for (const auto& [name, section] : after_) names.insert(name);
    for (const std::string& name : names) {
        const auto b = before_.find(name);
        const auto a = after_.find(name);
        // The keys' written forms are compared as well as the values, so a key respelled from Port
        // to PORT keeps its section in the record. The spelling of the section name itself is not
        // compared.
        const bool same = b != before_.end() && a != after_.end() ? b->second.second == a->second.second
                                                                  : b == before_.end() && a == after_.end();
        if (!same) continue;
        if (b != before_.end()) before_.erase(b);
        if (a != after_.end()) after_.erase(a);
    }
    return true;
}

bool ProfileUndo::Undo(std::string& why) const {
    std::optional<Sections> current = Read(profile_, why);
    if (!current) return false;
    std::error_code error;
    const std::unique_ptr<os2::ProfileFile> file = os2::ProfileFile::Open(profile_, &error);
    if (!file) {
        why = "cannot open " + profile_ + ": " + error.message();
        return false;
    }
    bool ok = true;
    std::set<std::string> names;
    for (const auto& [name, section] : before_) names.insert(name);
    for (const auto& [name, section] : after_) names.insert(name);
    for (const std::string& name : names) {
        std::map<std::string, std::string> keys;  // lower case → as written
        std::string written;
        // The after form comes second, so the section is written by its newer spelling; emplace
        // keeps the first entry, so a key keeps its older one.
        for (const Sections* forms : {&before_, &after_}) {
            if (const auto s = forms->find(name); s != forms->end()) {
                written = s->second.first;
                for (const auto& [key, entry] : s->second.second) keys.emplace(key, entry.first);
            }
        }
        for (const auto& [key, keyName] : keys) {
            const std::string* was = Value(before_, name, key);
            const std::string* made = Value(after_, name, key);
            // If the change turned 80 into 8120, a present 8120 goes back to 80, but a 9000 set
            // since then stays. A key the change removed is put back only while it is still
            // absent.
            if (SameValue(was, made) || !SameValue(Value(*current, name, key), made)) continue;
            const bool done = was != nullptr ? file->WriteString(written, keyName, *was, &error)
                                             : file->RemoveKey(written, keyName, &error);
            // Only the first failure is told in why; the loop goes on to the remaining keys.
            if (!done && ok) {
                why = "cannot write " + profile_ + ": " + error.message();
                ok = false;
            }
        }
    }
    return ok;
}

bool ProfileUndo::Save(const std::string& file, std::string& why) const {
    std::error_code error;
    // Keys of an older record would otherwise mix with the new ones.
    std::filesystem::remove(file, error);
    const std::unique_ptr<os2::ProfileFile> record = os2::ProfileFile::Open(file, &error);
    // Each write below is tried only while ok holds, so after a failure error still describes that
    // failure.
    bool ok = record != nullptr && record->WriteString(kRecordSection, kProfileKey, profile_, &error);
    std::set<std::string> names;
    size_t n = 0;
    for (const Sections* forms : {&before_, &after_}) {
        const std::string prefix(forms == &before_ ? kBeforePrefix : kAfterPrefix);
        for (const auto& [name, section] : *forms) {
            // A section with both forms is listed once, as section1, section2 and so on, in the
            // spelling of its before form.
            if (names.insert(name).second) {
                ok = ok && record->WriteString(kTouchedSection, "section" + std::to_string(++n), section.first, &error);
            }
            for (const auto& [key, entry] : section.second) {
                ok = ok && record->WriteString(prefix + section.first, entry.first, entry.second, &error);
            }
        }
    }
    if (!ok) why = "cannot write " + file + ": " + error.message();
    return ok;
}

std::optional<ProfileUndo> ProfileUndo::Load(const std::string& file, const std::string& profile, std::string& why) {
    std::error_code error;
    const std::unique_ptr<os2::ProfileFile> record = os2::ProfileFile::Open(file, &error);
    // The stored profile path only has to be there, as the mark of a record; the path to undo is
    // the caller's.
    if (!record || !std::filesystem::is_regular_file(record->GetFileName(), error) ||
        record->ReadString(kRecordSection, kProfileKey, "", &error).value_or("").empty()) {
        why = "cannot read " + file;
        return std::nullopt;
    }
    const std::optional<std::vector<std::string>> touched = record->ListKeys(kTouchedSection, &error);
    // No list and no error means that the installation touched nothing, which loads as an empty
    // undo.
    if (!touched && error) {
        why = "cannot read " + file + ": " + error.message();
        return std::nullopt;
    }
    ProfileUndo undo;
    undo.profile_ = profile;
    for (const std::string& key : touched.value_or(std::vector<std::string>{})) {
        const std::optional<std::string> name = record->ReadString(kTouchedSection, key, "", &error);
        if (!name || name->empty()) continue;
        if (!ReadInto(*record, std::string(kBeforePrefix) + *name, *name, undo.before_, why) ||
            !ReadInto(*record, std::string(kAfterPrefix) + *name, *name, undo.after_, why)) {
            return std::nullopt;
        }
    }
    return undo;
}
