/*
 * Turns daemon identifiers, optional section names and records into sections and keys of one
 * profile file, and back. A call takes the manager mutex, finds the profile section it is about,
 * then reads, writes, lists or removes keys there. That lookup runs through SectionListName and
 * ResolveSection, which store missing names as they go, so even a read can change the profile.
 * Public methods call one another with the mutex held, which works only because it is re-entrant;
 * the private helpers take no lock and rely on their caller's.
 */
#include "daemons/manager/DaemonProfile.h"

#include "platform/tools/text.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <vector>

namespace {

constexpr std::string_view kSectionsKey = "Sections";
// The suffixes matter only when a name is first made. Later calls read the stored name back, so a
// changed suffix leaves existing entries as they are.
constexpr std::string_view kSectionListSuffix = "-Section";
constexpr std::string_view kSectionSuffix = "-Section-";
constexpr std::string_view kIdentifierKey = "Identifier";
constexpr std::string_view kDisplayNameKey = "Display Name";
constexpr std::string_view kManufactorKey = "Manufactor";
constexpr std::string_view kPathKey = "Path";
constexpr std::string_view kVersionKey = "Version";
constexpr std::string_view kModeKey = "Mode";
// A new description key has to be added here too, or IsDescriptionKey takes it for an ordinary
// setting.
constexpr std::string_view kDescriptionKeys[] = {kSectionsKey, kIdentifierKey, kDisplayNameKey, kManufactorKey,
                                                 kPathKey,     kVersionKey,    kModeKey};
constexpr std::string_view kModeAutomatic = "automatic";
constexpr std::string_view kModeOnDemand = "on demand";
// Texts read for the version number and the mode fit this buffer.
constexpr uint32_t kShortText = 64;

// Cut to size - 1 characters, then trimmed, NUL-ended.
void CopyCut(std::string_view text, char* buffer, uint32_t size) {
    // Without this, size - 1 would wrap round to a huge length and the NUL would land in a buffer
    // without room.
    if (size == 0) return;
    // Cutting before trimming can shorten the result further: with size 5, "  abcd" is cut to "
    // ab" and stored as "ab".
    const std::string_view cut = tools::Trim(text.substr(0, size - 1));
    std::copy(cut.begin(), cut.end(), buffer);
    buffer[cut.size()] = '\0';
}

// A record field filled to its last character has no NUL; strnlen stops at N, so such a field
// gives all N characters.
template <size_t N>
std::string_view FieldText(const char (&field)[N]) {
    return std::string_view(field, ::strnlen(field, N));
}

// Leading blanks, an optional sign, then digits; no digits give 0. Held to
// 32 bits.
int32_t ParseVersion(std::string_view text) {
    text = tools::TrimLeading(text);
    size_t at = 0;
    bool negative = false;
    // One sign at most is consumed, so "+-5" meets no digit after the plus and gives 0.
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    int64_t value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        // The cap is one above the 32-bit maximum so that -2147483648 can still be formed.
        // Applying it at each digit keeps value * 10 within 64 bits however many digits follow.
        value = std::min<int64_t>(value * 10 + (text[at] - '0'), int64_t{std::numeric_limits<int32_t>::max()} + 1);
    }
    if (negative) value = -value;
    return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                     std::numeric_limits<int32_t>::max()));
}

}  // namespace

// The file is owned from here on; the mutex is only referenced and must outlive this object.
DaemonProfile::DaemonProfile(std::unique_ptr<os2::ProfileFile> file, osl::Mutex& managerMutex)
    : file_(std::move(file)), managerMutex_(managerMutex) {}

bool DaemonProfile::DaemonExists(std::string_view identifier) {
    osl::Guard hold(managerMutex_);
    char name[64];
    std::optional<std::string> value = file_->ReadString(kDaemonsSection, identifier);
    if (!value) return false;
    // Existence is judged after the cut to 63 characters and the trim, so a display name of blanks
    // alone counts as no daemon.
    CopyCut(*value, name, sizeof name);
    return name[0] != '\0';
}

uint32_t DaemonProfile::PackKeys(std::string_view section, char* buffer, uint32_t size) {
    std::optional<std::vector<std::string>> keys = file_->ListKeys(section);
    // Size 0 may come with a null buffer, to ask for the size needed. A larger size without a
    // buffer gives 0, as a missing key list does.
    if (!keys || (size != 0 && buffer == nullptr)) return 0;
    const size_t packed = os2::PackNameList(*keys, buffer, size);
    return static_cast<uint32_t>(std::min<size_t>(packed, std::numeric_limits<uint32_t>::max()));
}

uint32_t DaemonProfile::ListDaemons(char* buffer, uint32_t size) {
    osl::Guard hold(managerMutex_);
    return PackKeys(kDaemonsSection, buffer, size);
}

bool DaemonProfile::AddDaemon(std::string_view identifier, std::string_view displayName) {
    osl::Guard hold(managerMutex_);
    // Check and write share one hold of the mutex, so two threads using it cannot both add the
    // same identifier.
    if (DaemonExists(identifier)) return false;
    return file_->WriteString(kDaemonsSection, identifier, displayName);
}

std::optional<std::string> DaemonProfile::SectionListName(std::string_view identifier) {
    std::optional<std::string> name = file_->ReadString(identifier, kSectionsKey);
    if (!name) return std::nullopt;
    // An empty answer means no name is stored yet: "spool" then gets "spool-Section", written at
    // once so that later calls find the same list.
    if (name->empty()) {
        *name = std::string(identifier) + std::string(kSectionListSuffix);
        if (name->size() > kMaxApplicationName || !file_->WriteString(identifier, kSectionsKey, *name)) {
            return std::nullopt;
        }
    }
    // A name read from the profile may not have been made here, so it has to meet the same limit.
    if (name->size() > kMaxApplicationName) return std::nullopt;
    return name;
}

// Goes from the identifier to the section list, and from the section's key there to the profile
// section. For "spool" and "Queue" an empty entry becomes "spool-Section-Queue". Whether the
// daemon is listed is not checked.
std::optional<std::string> DaemonProfile::ResolveSection(std::string_view identifier,
                                                         std::optional<std::string_view> section) {
    // The daemon's own section needs no lookup, so the section list is neither read nor created.
    if (!section) return std::string(identifier);
    std::optional<std::string> list = SectionListName(identifier);
    if (!list) return std::nullopt;
    std::optional<std::string> name = file_->ReadString(*list, *section);
    if (!name) return std::nullopt;
    if (name->empty()) {
        *name = std::string(identifier) + std::string(kSectionSuffix) + std::string(tools::Trim(*section));
        if (name->size() > kMaxApplicationName || !file_->WriteString(*list, *section, *name)) return std::nullopt;
    }
    if (name->size() > kMaxApplicationName) return std::nullopt;
    return name;
}

bool DaemonProfile::RemoveAllKeys(std::string_view section) {
    std::optional<std::vector<std::string>> keys = file_->ListKeys(section);
    if (!keys) return true;
    bool ok = true;
    // RemoveKey stands before ok so that it still runs after a failure; the other way round, the
    // first failure would skip the remaining keys.
    for (const std::string& key : *keys) ok = file_->RemoveKey(section, key) && ok;
    return ok;
}

// The order matters: the name of the section list is kept in the daemon's own section, so the
// named sections have to be emptied before that one is. The entry in the daemon list goes last,
// and its removal alone decides the result.
bool DaemonProfile::RemoveDaemon(std::string_view identifier) {
    osl::Guard hold(managerMutex_);
    if (!DaemonExists(identifier)) return false;
    if (std::optional<std::string> list = SectionListName(identifier)) {
        // The keys are a separate vector that lives for the whole loop, so removing entries from
        // the list does not disturb the walk.
        for (const std::string& section : file_->ListKeys(*list).value_or(std::vector<std::string>{})) {
            std::optional<std::string> application = ResolveSection(identifier, section);
            // A hand-edited entry pointing at the daemon list must not wipe it.
            if (application && *application != kDaemonsSection) (void)RemoveAllKeys(*application);
            (void)file_->RemoveKey(*list, section);
        }
    }
    (void)RemoveAllKeys(identifier);
    return file_->RemoveKey(kDaemonsSection, identifier);
}

bool DaemonProfile::ReadDaemonValue(std::string_view identifier, std::optional<std::string_view> section,
                                    std::string_view key, char* buffer, uint32_t size, std::string_view defaultText) {
    osl::Guard hold(managerMutex_);
    // With size 0 nothing is copied and the result only tells whether the read worked. On false
    // the buffer keeps its old content, so callers prepare it beforehand.
    if (size != 0 && buffer == nullptr) return false;
    std::optional<std::string> application = ResolveSection(identifier, section);
    if (!application) return false;
    std::optional<std::string> value = file_->ReadString(*application, key, defaultText);
    if (!value) return false;
    CopyCut(*value, buffer, size);
    return true;
}

bool DaemonProfile::WriteDaemonValue(std::string_view identifier, std::optional<std::string_view> section,
                                     std::string_view key, std::string_view value) {
    osl::Guard hold(managerMutex_);
    std::optional<std::string> application = ResolveSection(identifier, section);
    return application && file_->WriteString(*application, key, value);
}

bool DaemonProfile::RemoveDaemonValue(std::string_view identifier, std::optional<std::string_view> section,
                                      std::string_view key) {
    osl::Guard hold(managerMutex_);
    std::optional<std::string> application = ResolveSection(identifier, section);
    return application && file_->RemoveKey(*application, key);
}

uint32_t DaemonProfile::ListDaemonSections(std::string_view identifier, char* buffer, uint32_t size) {
    osl::Guard hold(managerMutex_);
    // As every use of the list does, a missing list name is written first.
    const std::optional<std::string> list = SectionListName(identifier);
    return list ? PackKeys(*list, buffer, size) : 0;
}

uint32_t DaemonProfile::ListDaemonKeys(std::string_view identifier, std::optional<std::string_view> section,
                                       char* buffer, uint32_t size) {
    osl::Guard hold(managerMutex_);
    std::optional<std::string> application = ResolveSection(identifier, section);
    return application ? PackKeys(*application, buffer, size) : 0;
}

std::optional<std::string> DaemonProfile::FindDaemonValue(std::string_view identifier, std::string_view key) {
    osl::Guard hold(managerMutex_);
    if (!DaemonExists(identifier)) return std::nullopt;
    // Searching the key list first tells a missing key, which gives nothing, from a key that is
    // present with an empty value.
    const std::optional<std::vector<std::string>> keys = file_->ListKeys(identifier);
    // Profile names compare without regard to ASCII case.
    if (!keys ||
        std::none_of(keys->begin(), keys->end(), [&](const std::string& k) { return tools::EqualsNoCase(k, key); })) {
        return std::nullopt;
    }
    return file_->ReadString(identifier, key);
}

bool DaemonProfile::IsDescriptionKey(std::string_view key) {
    return std::any_of(std::begin(kDescriptionKeys), std::end(kDescriptionKeys),
                       [&](std::string_view k) { return tools::EqualsNoCase(k, key); });
}

uint32_t DaemonProfile::ReadDaemonRecord(std::string_view identifier, DaemonRecord& record) {
    osl::Guard hold(managerMutex_);
    if (!DaemonExists(identifier)) return kDaemonNotInProfile;
    struct TextField {
        std::string_view key;
        char* field;
        uint32_t width;
    };
    // The widths come from the record's own arrays, so a longer text is cut to width - 1
    // characters.
    const std::array<TextField, 4> texts{{
        {kIdentifierKey, record.identifier, sizeof record.identifier},
        {kDisplayNameKey, record.displayName, sizeof record.displayName},
        {kManufactorKey, record.manufactor, sizeof record.manufactor},
        {kPathKey, record.path, sizeof record.path},
    }};
    for (const TextField& text : texts) {
        // Zeroing the whole field makes a failed read leave an empty text, which is why the result
        // below can be dropped, and clears old bytes behind the NUL.
        std::memset(text.field, 0, text.width);
        (void)ReadDaemonValue(identifier, std::nullopt, text.key, text.field, text.width, "");
    }
    char version[kShortText] = {};
    (void)ReadDaemonValue(identifier, std::nullopt, kVersionKey, version, sizeof version, "");
    record.version = ParseVersion(version);
    char mode[kShortText] = {};
    (void)ReadDaemonValue(identifier, std::nullopt, kModeKey, mode, sizeof mode, "");
    // Only the exact text "automatic" gives 0; a missing, misspelt or differently cased mode
    // counts as on demand.
    record.onDemand = std::string_view(mode) == kModeAutomatic ? 0 : 1;
    return kDaemonDone;
}

uint32_t DaemonProfile::AddDaemonRecord(const DaemonRecord& record) {
    osl::Guard hold(managerMutex_);
    // The identifier becomes both a key in the daemon list and the name of a section, so it must
    // pass both name checks below.
    const std::string_view identifier = FieldText(record.identifier);
    if (DaemonExists(identifier)) return kDaemonExistsAlready;

    // The table below holds views, so this text must stay a named local until the last write.
    const std::string version = std::to_string(record.version);
    const std::array<std::pair<std::string_view, std::string_view>, 6> values{{
        {kIdentifierKey, identifier},
        {kDisplayNameKey, FieldText(record.displayName)},
        {kManufactorKey, FieldText(record.manufactor)},
        {kPathKey, FieldText(record.path)},
        {kVersionKey, version},
        {kModeKey, record.onDemand != 0 ? kModeOnDemand : kModeAutomatic},
    }};
    // Checked before anything is written, so a refused record leaves no trace.
    if (!os2::ProfileFile::IsValidSectionName(identifier) || !os2::ProfileFile::IsValidKeyName(identifier)) {
        return kDaemonNotStored;
    }
    for (const auto& [key, value] : values) {
        if (!os2::ProfileFile::IsValidValue(value)) return kDaemonNotStored;
    }
    // DaemonExists looks at this entry alone, so taking it out again is enough to undo a failed
    // addition, even if some description keys stay behind.
    if (!file_->WriteString(kDaemonsSection, identifier, FieldText(record.displayName))) return kDaemonNotStored;
    for (const auto& [key, value] : values) {
        if (!file_->WriteString(identifier, key, value)) {
            // Half a description must not pass for a daemon.
            (void)file_->RemoveKey(kDaemonsSection, identifier);
            return kDaemonNotStored;
        }
    }
    return kDaemonDone;
}

// Counts listed keys without looking at their values, in step with GetDaemonName, whose indexes
// run from 0 to count - 1 while the list stays unchanged. A missing key list gives 0.
uint32_t DaemonProfile::CountDaemons(uint32_t& count) {
    osl::Guard hold(managerMutex_);
    std::optional<std::vector<std::string>> keys = file_->ListKeys(kDaemonsSection);
    count = keys ? static_cast<uint32_t>(keys->size()) : 0;
    return kDaemonDone;
}

uint32_t DaemonProfile::GetDaemonName(uint32_t index, char* buffer, uint32_t size) {
    osl::Guard hold(managerMutex_);
    std::optional<std::vector<std::string>> keys = file_->ListKeys(kDaemonsSection);
    if (!keys) return kDaemonNotInProfile;
    // An index past the end, a null buffer or size 0 also ends in kDaemonDone with the buffer
    // untouched.
    if (index < keys->size() && buffer != nullptr && size != 0) {
        const std::string& name = (*keys)[index];
        const size_t n = std::min<size_t>(name.size(), size - 1);
        std::memcpy(buffer, name.data(), n);
        buffer[n] = '\0';
    }
    return kDaemonDone;
}

uint32_t DaemonProfile::RemoveDaemonRecord(std::string_view identifier) {
    osl::Guard hold(managerMutex_);
    if (!DaemonExists(identifier)) return kDaemonNotInProfile;
    (void)RemoveDaemon(identifier);
    // This says that the daemon was listed when the call began; the outcome of the removals is not
    // reported.
    return kDaemonDone;
}
