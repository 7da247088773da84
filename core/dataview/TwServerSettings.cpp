/*
 * Holds the settings in memory and fills them from text or from a file. Each checked setter tests
 * its value first and stores it only when it passes, so a refused value leaves the old one in
 * place. LoadFile reads a bounded regular file and hands the content to ParseText, which splits it
 * into lines, maps each name to a Key and passes the converted value to the matching setter.
 * ParseText works on a copy of the object and puts it in place after the last line, so one bad
 * line discards the whole text. Warnings are likewise handed out only on success.
 */
#include "core/dataview/TwServerSettings.h"

#include <charconv>

#include "platform/tools/string.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "platform/os2/profile_line.h"
#include "platform/osl/socket_address.h"
#include "platform/tools/text.h"

namespace {

// Stores value in member when it lies within low..high.
template <typename T>
bool SetWithin(T& member, T value, uint64_t low, uint64_t high) {
    // Both bounds are inclusive. They are uint64_t, so a uint32_t value is widened for the
    // comparison and one template serves both widths without losing bits.
    if (value < low || value > high) return false;
    member = value;
    return true;
}


// The file has no sections, and "#" starts a comment as ";" does.
constexpr os2::ProfileSyntax kSyntax{.sections = false, .commentMarks = "#;"};

// Plain decimal digits from min to max, or nothing.
std::optional<uint64_t> ParseCount(std::string_view text, uint64_t min, uint64_t max) {
    // Nineteen digits at most keep the sum below from overflowing: 9999999999999999999 still fits
    // in 64 bits, while some numbers of twenty digits do not. Leading zeros count towards the
    // length.
    if (text.empty() || text.size() > 19) return std::nullopt;
    uint64_t value = 0;
    for (char c : text) {
        // A sign, a blank or a unit suffix ends up here too, so "-1", "+5" and "64K" are all
        // refused rather than read in part.
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    // The range is tested on the full 64-bit value, which lets callers narrow the result to
    // uint32_t afterwards: a large number is refused here and never wraps round to a small valid
    // one.
    if (value < min || value > max) return std::nullopt;
    return value;
}

// Brackets belong to URLs, not to the setting.
bool IsNumericAddress(std::string_view text) {
    // The bracket test comes first, so "[::1]" is refused whatever the address parser makes of it,
    // and "::1" goes on to the parser.
    return text.find('[') == std::string_view::npos && osl::SocketAddress::FromNumericHost(text).IsValid();
}

// The UTF-8 text as a binding string, or nothing when it is not valid UTF-8.
std::optional<binding::UString> FromUtf8(std::string_view text) {
    // The check is a round trip: the text is widened, narrowed again and compared with the
    // original bytes. A password that would change on the way is refused instead of being stored
    // as something other than what was written.
    binding::UString wide = binding::Wide(text);
    if (binding::Narrow(wide) != text) return std::nullopt;
    return wide;
}

// The enumerators double as indexes into the seen array of ParseText, whose size is the number of
// kKeys entries plus one for kUnknown. They must therefore stay consecutive from 0, and a new one
// needs a row in kKeys and a case in the switch; without the row its index could lie past the end
// of the array.
enum class Key {
    kUnknown,
    kInteroperabilityPassword,
    kAllowAnonymousRemote,
    kListenAddress,
    kProtectionKey,
    kWebCalendarAddress,
    kAllowClearTextRemote,
    kSmtpEnvelopeSender,
    kSmtpStartTls,
    kSmtpUser,
    kSmtpPassword,
    kPeerServers,
    kHostName,
    kMaxClients,
    kMaxQueuedBytes,
    kLoginDeadline,
    kMaxSetUpClients,
    kMaxSetUpClientsPerAddress,
    kMaxHeldBytes,
    kLoginFailureDelay,
    kMaxSendQueueBytes,
    kSendStallTimeout,
    kMaxSessionsPerAccount,
    kMaxSessionsPerAddress,
    kCommitGroupWrites,
    kCommitGroupDelay,
    kStorageCheckInterval,
    kPasswordHashPasses,
    kPasswordHashMemory,
    kMaxParticipants
};

// Ties an enumerator to the spelling used in the file. The names point at the string constants of
// the class, so they live as long as the program.
struct KeyName {
    Key key;
    const char* name;
};
// The order of the rows does not matter, since KeyOf compares names and returns the stored
// enumerator. The number of rows does, because it sizes the seen array.
constexpr KeyName kKeys[] = {
    {Key::kInteroperabilityPassword, TwServerSettings::kInteroperabilityPasswordKey},
    {Key::kAllowAnonymousRemote, TwServerSettings::kAllowAnonymousRemoteKey},
    {Key::kListenAddress, TwServerSettings::kListenAddressKey},
    {Key::kProtectionKey, TwServerSettings::kProtectionKeyKey},
    {Key::kWebCalendarAddress, TwServerSettings::kWebCalendarAddressKey},
    {Key::kAllowClearTextRemote, TwServerSettings::kAllowClearTextRemoteKey},
    {Key::kSmtpEnvelopeSender, TwServerSettings::kSmtpEnvelopeSenderKey},
    {Key::kSmtpStartTls, TwServerSettings::kSmtpStartTlsKey},
    {Key::kSmtpUser, TwServerSettings::kSmtpUserKey},
    {Key::kSmtpPassword, TwServerSettings::kSmtpPasswordKey},
    {Key::kPeerServers, TwServerSettings::kPeerServersKey},
    {Key::kHostName, TwServerSettings::kHostNameKey},
    {Key::kMaxClients, TwServerSettings::kMaxClientsKey},
    {Key::kMaxQueuedBytes, TwServerSettings::kMaxQueuedBytesKey},
    {Key::kLoginDeadline, TwServerSettings::kLoginDeadlineKey},
    {Key::kMaxSetUpClients, TwServerSettings::kMaxSetUpClientsKey},
    {Key::kMaxSetUpClientsPerAddress, TwServerSettings::kMaxSetUpClientsPerAddressKey},
    {Key::kMaxHeldBytes, TwServerSettings::kMaxHeldBytesKey},
    {Key::kLoginFailureDelay, TwServerSettings::kLoginFailureDelayKey},
    {Key::kMaxSendQueueBytes, TwServerSettings::kMaxSendQueueBytesKey},
    {Key::kSendStallTimeout, TwServerSettings::kSendStallTimeoutKey},
    {Key::kMaxSessionsPerAccount, TwServerSettings::kMaxSessionsPerAccountKey},
    {Key::kMaxSessionsPerAddress, TwServerSettings::kMaxSessionsPerAddressKey},
    {Key::kCommitGroupWrites, TwServerSettings::kCommitGroupWritesKey},
    {Key::kCommitGroupDelay, TwServerSettings::kCommitGroupDelayKey},
    {Key::kStorageCheckInterval, TwServerSettings::kStorageCheckIntervalKey},
    {Key::kPasswordHashPasses, TwServerSettings::kPasswordHashPassesKey},
    {Key::kPasswordHashMemory, TwServerSettings::kPasswordHashMemoryKey},
    {Key::kMaxParticipants, TwServerSettings::kMaxParticipantsKey},
};

// A linear search, ignoring ASCII case, so "maxclients" finds the same key as "MaxClients". A name
// without a match gives kUnknown, which the parser treats as a warning and not as an error.
Key KeyOf(std::string_view name) {
    for (const KeyName& k : kKeys) {
        if (tools::EqualsIgnoreAsciiCase(name, k.name)) return k.key;
    }
    return Key::kUnknown;
}

// Key names are echoed in messages; they are not secret, but a mangled line
// could be, so only a plain, short name is shown.
std::string Printable(std::string_view name) {
    // The fixed replacement texts keep control characters and overlong input out of messages and
    // logs. At exactly 64 characters a name is still shown.
    if (name.size() > 64) return "(a long key)";
    for (char c : name) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                           c == '.' || c == '-';
        if (!plain) return "(a key with unusual characters)";
    }
    return std::string(name);
}

// Text that goes into an SMTP command or login: printable ASCII, no blank.
bool IsSmtpToken(std::string_view text, size_t limit) {
    // Empty text passes, which is how the SMTP user and password can be set back to nothing. A
    // caller that needs at least one character has to test for it.
    if (text.size() > limit) return false;
    for (char c : text) {
        // Works whether char is signed or not: a byte from 0x80 up is either negative and caught
        // by the first test, or large and caught by the second. Refusing CR and LF also keeps a
        // value from starting a second SMTP command line.
        if (c <= 0x20 || c >= 0x7F) return false;
    }
    return true;
}

// A host as calendar URLs carry it: letters, digits, "." and "-".
bool IsHostText(std::string_view host) {
    // Unlike IsSmtpToken, this refuses empty text, so ":8080" is no peer and a host name cannot be
    // cleared.
    if (host.empty() || host.size() > 253) return false;
    for (char c : host) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                           c == '-';
        if (!plain) return false;
    }
    return true;
}

// "host:port" with the port as a URL prints it (1 to 65535, no leading zero).
bool IsPeerText(std::string_view text) {
    const size_t colon = text.rfind(':');
    if (colon == std::string_view::npos || !IsHostText(text.substr(0, colon))) return false;
    const std::string_view port = text.substr(colon + 1);
    // Refusing a leading zero rules out port 0 and gives each port a single spelling, which
    // IsPeerServer depends on because it compares text and not numbers. Five digits at most also
    // keep the sum below 100000, far from overflowing.
    if (port.empty() || port.size() > 5 || port.front() == '0') return false;
    uint32_t value = 0;
    for (char c : port) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<uint32_t>(c - '0');
    }
    return value <= 65535;
}

}  // namespace

// Collects the entries in a local list and replaces the member only when all of them are good.
// Text that is empty or holds only separators gives an empty list and succeeds. Duplicates are
// kept and count towards the limit.
bool TwServerSettings::SetPeerServers(std::string_view text) {
    std::vector<std::string> peers;
    size_t i = 0;
    while (i < text.size()) {
        const auto separator = [](char c) { return c == ',' || c == ' ' || c == '\t'; };
        // Separators are skipped one at a time, so runs of them and ones at either end produce no
        // empty entries.
        if (separator(text[i])) {
            ++i;
            continue;
        }
        // Finds the end of the entry that starts at i. For "a:1, b:2" the first entry spans 0 to
        // 3, the comma and the blank are skipped, and the second spans 5 to 8.
        size_t end = i;
        while (end < text.size() && !separator(text[end])) ++end;
        const std::string_view entry = text.substr(i, end - i);
        // The count is tested before the entry is added, so exactly kMaxPeerServers entries fit
        // and one more refuses the whole list instead of cutting it short.
        if (!IsPeerText(entry) || peers.size() >= kMaxPeerServers) return false;
        peers.emplace_back(entry);
        i = end;
    }
    peerServers_ = std::move(peers);
    return true;
}

// The minimum of 1 means that zero cannot be used to say "no clients" or "no limit"; it is refused
// like any other value out of range.
bool TwServerSettings::SetMaxClients(uint32_t count) {
    return SetWithin(maxClients_, count, 1, kMaxMaxClients);
}

bool TwServerSettings::SetMaxQueuedBytes(uint64_t bytes) {
    return SetWithin(maxQueuedBytes_, bytes, kMinMaxQueuedBytes, kMaxMaxQueuedBytes);
}

bool TwServerSettings::SetLoginDeadlineMs(uint32_t ms) {
    return SetWithin(loginDeadlineMs_, ms, kMinLoginDeadlineMs, kMaxLoginDeadlineMs);
}

// Checks only its own range and does not compare itself with the limit per address or with
// maxClients_. The related keys can therefore stand in any order in the file.
bool TwServerSettings::SetMaxSetUpClients(uint32_t count) {
    return SetWithin(maxSetUpClients_, count, 1, kMaxMaxClients);
}

bool TwServerSettings::SetMaxSetUpClientsPerAddress(uint32_t count) {
    return SetWithin(maxSetUpClientsPerAddress_, count, 1, kMaxMaxClients);
}

// The upper bound is 16 GiB, or 17179869184, which is more than 32 bits hold. The value has to
// stay uint64_t all the way from ParseCount to the member.
bool TwServerSettings::SetMaxHeldBytes(uint64_t bytes) {
    return SetWithin(maxHeldBytes_, bytes, kMinMaxHeldBytes, kMaxMaxHeldBytes);
}

// Compares against the stored "host:port" text in place, without building a string for each call.
// The comparison is exact and minds case, so "Cal.example:80" does not match a listed
// "cal.example:80", and neither does another spelling of the same address.
bool TwServerSettings::IsPeerServer(std::string_view host, std::string_view port) const {
    if (host.empty() || port.empty()) return false;
    for (const std::string& peer : peerServers_) {
        // The length test must come first: it guarantees that the colon index and the start of the
        // port lie inside peer. For "a.b:80" it checks 3 + 1 + 2 = 6, then "a.b", the colon at
        // index 3 and "80" from index 4.
        if (peer.size() == host.size() + 1 + port.size() && peer.compare(0, host.size(), host) == 0 &&
            peer[host.size()] == ':' && peer.compare(host.size() + 1, std::string::npos, port) == 0) {
            return true;
        }
    }
    return false;
}

bool TwServerSettings::SetHostName(std::string_view host) {
    if (!IsHostText(host)) return false;
    hostName_ = std::string(host);
    return true;
}

// Empty text skips every check and clears the sender. Otherwise the address must be a blank-free
// ASCII token with something on both sides of the first "@".
bool TwServerSettings::SetSmtpEnvelopeSender(std::string_view address) {
    const size_t at = address.find('@');
    // The refused characters are those that mail address syntax uses for display names, lists,
    // comments, quoting and address literals. With them gone, the value cannot be read as "Name
    // <a@b>" or as several addresses.
    if (!address.empty() && (!IsSmtpToken(address, 254) || at == std::string_view::npos || at == 0 ||
                             at + 1 == address.size() || address.find_first_of("<>(),;:\\\"[]") != std::string_view::npos)) {
        return false;
    }
    smtpEnvelopeSender_ = std::string(address);
    return true;
}

bool TwServerSettings::SetSmtpStartTls(std::string_view policy) {
    // Stores the lower-case spelling from this list and not the caller's text, so "Require" in the
    // file is kept as "require" and readers of the setting can compare it exactly.
    for (const char* known : {"never", "try", "require"}) {
        if (tools::EqualsIgnoreAsciiCase(policy, known)) {
            smtpStartTls_ = known;
            return true;
        }
    }
    return false;
}

bool TwServerSettings::SetSmtpUser(std::string_view user) {
    if (!IsSmtpToken(user, 256)) return false;
    smtpUser_ = std::string(user);
    return true;
}

bool TwServerSettings::SetSmtpPassword(std::string_view password) {
    if (!IsSmtpToken(password, kMaxPasswordBytes)) return false;
    smtpPassword_ = std::string(password);
    return true;
}

// The limit counts UTF-8 bytes, not characters: 600 characters of two bytes each make 1200 bytes
// and are refused, although 600 is below 1024. An empty password is accepted.
bool TwServerSettings::SetInteroperabilityPassword(const binding::UString& password) {
    if (binding::Narrow(password).size() > kMaxPasswordBytes) return false;
    interoperabilityPassword_ = password;
    return true;
}

bool TwServerSettings::SetListenAddress(std::string_view address) {
    if (!IsNumericAddress(address)) return false;
    listenAddress_ = std::string(address);
    return true;
}

// Parses the stored text anew on each call. This relies on listenAddress_ being numeric, which
// holds because it starts as the default address and changes only through SetListenAddress or a
// copy of another settings object.
bool TwServerSettings::IsLoopbackListenAddress() const {
    return osl::SocketAddress::FromNumericHost(listenAddress_).IsLoopback();
}

// Empty is refused here, so once a key is set this setter cannot take it back to the built-in
// default, and a "ProtectionKey" line without a value makes the parse fail.
bool TwServerSettings::SetProtectionKey(std::string_view key) {
    if (key.empty() || key.size() > kMaxProtectionKeyBytes) return false;
    for (char ch : key) {
        // The range leaves out the blank (0x20) and DEL (0x7F). Bytes from 0x80 up fail as well,
        // on one side or the other depending on whether char is signed.
        if (ch < 0x21 || ch > 0x7E) return false;
    }
    protectionKey_ = std::string(key);
    return true;
}

// Uses no object state, so a caller can test an address without holding settings. Empty is valid
// because it stands for having no link.
bool TwServerSettings::IsWebCalendarAddress(std::string_view address) {
    if (address.empty()) return true;
    if (address.rfind("https://", 0) != 0 && address.rfind("http://", 0) != 0) return false;
    if (address.size() > kMaxLineLength) return false;
    for (unsigned char c : address) {
        // The quotes, angle brackets and backquote could end the attribute or open a tag in the
        // mail's HTML. Reading the bytes as unsigned char makes those from 0x80 up fail the upper
        // test instead of turning negative.
        if (c <= 0x20 || c >= 0x7F || c == '"' || c == '\'' || c == '<' || c == '>' || c == '\\' || c == '`') return false;
    }
    return true;
}

bool TwServerSettings::SetWebCalendarAddress(std::string_view address) {
    if (!IsWebCalendarAddress(address)) return false;
    webCalendarAddress_ = std::string(address);
    return true;
}

// Zero is allowed and the type is unsigned, so only the upper bound needs a test.
bool TwServerSettings::SetLoginFailureDelayMs(uint32_t ms) {
    if (ms > kMaxLoginFailureDelayMs) return false;
    loginFailureDelayMs_ = ms;
    return true;
}

bool TwServerSettings::SetMaxSendQueueBytes(uint64_t bytes) {
    return SetWithin(maxSendQueueBytes_, bytes, kMinMaxSendQueueBytes, kMaxMaxSendQueueBytes);
}

bool TwServerSettings::SetSendStallTimeoutMs(uint32_t ms) {
    return SetWithin(sendStallTimeoutMs_, ms, kMinSendStallTimeoutMs, kMaxSendStallTimeoutMs);
}

bool TwServerSettings::SetMaxSessionsPerAccount(uint32_t count) {
    return SetWithin(maxSessionsPerAccount_, count, 1, kMaxMaxClients);
}

bool TwServerSettings::SetMaxSessionsPerAddress(uint32_t count) {
    return SetWithin(maxSessionsPerAddress_, count, 1, kMaxMaxClients);
}

bool TwServerSettings::SetMaxParticipants(uint32_t count) {
    return SetWithin(maxParticipants_, count, 1, kMaxMaxParticipants);
}

bool TwServerSettings::SetCommitGroupWrites(uint32_t writes) {
    return SetWithin(commitGroupWrites_, writes, 1, kMaxCommitGroupWrites);
}

// Zero is a valid choice here too, unlike the number of writes per group, which must be at least
// 1.
bool TwServerSettings::SetCommitGroupDelayMs(uint32_t ms) {
    if (ms > kMaxCommitGroupDelayMs) return false;
    commitGroupDelayMs_ = ms;
    return true;
}

bool TwServerSettings::SetStorageCheckIntervalMs(uint32_t ms) {
    return SetWithin(storageCheckIntervalMs_, ms, kMinStorageCheckIntervalMs, kMaxStorageCheckIntervalMs);
}

bool TwServerSettings::SetPasswordHashPasses(uint32_t passes) {
    return SetWithin(passwordHashPasses_, passes, 1, kMaxPasswordHashPasses);
}

// The unit is KiB, not bytes: the default of 65536 means 64 MiB for each hash and the maximum of
// 262144 means 256 MiB.
bool TwServerSettings::SetPasswordHashMemoryKiB(uint32_t kib) {
    return SetWithin(passwordHashMemoryKiB_, kib, kMinPasswordHashMemoryKiB, kMaxPasswordHashMemoryKiB);
}

// The public form without the password flag, which only LoadFile needs for its warning about file
// permissions.
bool TwServerSettings::Parse(std::string_view text, std::vector<std::string>* warnings, std::string* error) {
    return ParseText(text, warnings, error, nullptr);
}

// Takes the text line by line and stops at the first error. On failure the members, the caller's
// warnings and passwordGiven stay untouched and only error is written. Any of the three pointers
// may be null. Nothing here locks, so other threads must not read the object while it is being
// replaced.
bool TwServerSettings::ParseText(std::string_view text, std::vector<std::string>* warnings, std::string* error,
                                 bool* passwordGiven) {
    // Cleared at once, so that after a success the caller does not find the message of an earlier
    // failure.
    if (error) error->clear();
    // Each message names a line and at most a key in its Printable form. Values must stay out of
    // it, since some of them are secrets.
    const auto fail = [&](size_t line, const std::string& why) {
        if (error) *error = "line " + std::to_string(line) + ": " + why;
        return false;
    };
    // Tested on the whole text before any line is counted, which is why this message carries no
    // line number.
    if (text.find('\0') != std::string_view::npos) {
        if (error) *error = "the settings hold a NUL byte";
        return false;
    }
    // All or nothing: the values go into a copy that replaces these at the end.
    TwServerSettings next = *this;
    // Gathered apart from the caller's list, so that a parse which fails later adds no warnings
    // about values that were never applied.
    std::vector<std::string> notes;
    // Indexed by Key, with slot 0 for kUnknown left unused. It serves two purposes: noticing a
    // repeated key, and telling the caller whether the password was among the keys.
    bool seen[std::size(kKeys) + 1] = {};
    size_t lineNumber = 0;
    while (!text.empty()) {
        // Counted before anything can skip the line, so blank lines and comments count too and the
        // numbers match what an editor shows.
        ++lineNumber;
        const size_t end = text.find('\n');
        // Without a line feed, end is npos and substr takes the rest, so the last line needs no
        // terminator. A final line feed does not produce an extra empty line, because the loop
        // ends once text is empty.
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // The limit covers the whole line, comments included, as it is tested before the line is
        // parsed.
        if (line.size() > kMaxLineLength) return fail(lineNumber, "the line is too long");
        const os2::ProfileLine parsed = os2::ParseProfileLine(line, kSyntax);
        // Must come before the test for a value, since blank and comment lines have none and would
        // otherwise be reported as malformed.
        if (parsed.kind == os2::ProfileLine::Kind::kNothing) continue;
        if (!parsed.hasValue) return fail(lineNumber, "expected \"key = value\"");
        const std::string_view name = parsed.name;
        std::string_view value = parsed.value;
        if (name.empty()) return fail(lineNumber, "no key before \"=\"");
        // Removes one pair of quotes. The size test keeps a lone quote from counting as both ends,
        // and "" becomes an empty value. Quotes further inside are left as they are.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);

        const Key key = KeyOf(name);
        // The value of an unknown key is not checked at all, so a file with keys this program does
        // not know still loads.
        if (key == Key::kUnknown) {
            notes.push_back("line " + std::to_string(lineNumber) + ": unknown key " + Printable(name) + " ignored");
            continue;
        }
        const std::string shown = Printable(name);
        bool& once = seen[static_cast<size_t>(key)];
        // Only a warning, because the setter below overwrites the earlier value. A repeated
        // PeerServers line replaces the list and does not add to it. The earlier value still had
        // to be valid, or the parse would have stopped there.
        if (once) notes.push_back("line " + std::to_string(lineNumber) + ": " + shown + " given again; the last one counts");
        once = true;
        // The numeric cases first range-check with ParseCount and then call a setter with the same
        // bounds, which is why most of them discard its result. If the bounds of a setter change,
        // those passed to ParseCount and named in the message must change with them, or a refused
        // value would go unnoticed. There is no default label, so a compiler that warns about
        // unhandled enumerators can point out a missing case.
        switch (key) {
            case Key::kInteroperabilityPassword: {
                // Decoded first, so that bytes which are not UTF-8 and a password that is too long
                // give different messages.
                const std::optional<binding::UString> password = FromUtf8(value);
                if (!password) return fail(lineNumber, shown + ": not valid UTF-8");
                if (!next.SetInteroperabilityPassword(*password)) return fail(lineNumber, shown + ": too long");
                break;
            }
            case Key::kAllowAnonymousRemote: {
                // Which spellings count as true or false is up to ParseBool. These setters cannot
                // refuse, so the parse is the only check.
                const std::optional<bool> allow = tools::ParseBool(value);
                if (!allow) return fail(lineNumber, shown + ": expected true or false");
                next.SetAllowAnonymousRemote(*allow);
                break;
            }
            case Key::kAllowClearTextRemote: {
                const std::optional<bool> allow = tools::ParseBool(value);
                if (!allow) return fail(lineNumber, shown + ": expected true or false");
                next.SetAllowClearTextRemote(*allow);
                break;
            }
            case Key::kListenAddress:
                if (!next.SetListenAddress(value)) {
                    return fail(lineNumber, shown + ": expected a numeric IPv4 or IPv6 address");
                }
                break;
            case Key::kProtectionKey:
                if (!next.SetProtectionKey(value)) {
                    // The 64 is written out here and has to follow kMaxProtectionKeyBytes if that
                    // changes.
                    return fail(lineNumber, shown + ": expected 1 to 64 printable ASCII characters");
                }
                break;
            case Key::kWebCalendarAddress:
                if (!next.SetWebCalendarAddress(value)) {
                    return fail(lineNumber, shown + ": expected an http or https address");
                }
                break;
            case Key::kSmtpEnvelopeSender:
                if (!next.SetSmtpEnvelopeSender(value)) return fail(lineNumber, shown + ": expected one plain address");
                break;
            case Key::kSmtpStartTls:
                if (!next.SetSmtpStartTls(value)) return fail(lineNumber, shown + ": expected never, try or require");
                break;
            case Key::kSmtpUser:
                if (!next.SetSmtpUser(value)) return fail(lineNumber, shown + ": expected printable ASCII without blanks");
                break;
            case Key::kSmtpPassword:
                if (!next.SetSmtpPassword(value)) {
                    // The same goes for the 1024 here and kMaxPasswordBytes.
                    return fail(lineNumber, shown + ": expected printable ASCII without blanks, at most 1024 bytes");
                }
                break;
            case Key::kPeerServers:
                if (!next.SetPeerServers(value)) {
                    return fail(lineNumber, shown + ": expected host:port entries separated by commas");
                }
                break;
            case Key::kHostName:
                if (!next.SetHostName(value)) {
                    return fail(lineNumber, shown + ": expected a host of letters, digits, \".\" and \"-\"");
                }
                break;
            case Key::kMaxClients: {
                // The cast to uint32_t is sound only because the range was checked first:
                // 4294967297 would narrow to 1, but it is refused for exceeding 4096.
                const std::optional<uint64_t> count = ParseCount(value, 1, kMaxMaxClients);
                if (!count) return fail(lineNumber, shown + ": expected a number from 1 to " + std::to_string(kMaxMaxClients));
                (void)next.SetMaxClients(static_cast<uint32_t>(*count));
                break;
            }
            case Key::kMaxQueuedBytes: {
                const std::optional<uint64_t> bytes = ParseCount(value, kMinMaxQueuedBytes, kMaxMaxQueuedBytes);
                if (!bytes) {
                    return fail(lineNumber, shown + ": expected a number of bytes from " +
                                                std::to_string(kMinMaxQueuedBytes) + " to " +
                                                std::to_string(kMaxMaxQueuedBytes));
                }
                (void)next.SetMaxQueuedBytes(*bytes);
                break;
            }
            case Key::kLoginDeadline: {
                const std::optional<uint64_t> ms = ParseCount(value, kMinLoginDeadlineMs, kMaxLoginDeadlineMs);
                if (!ms) {
                    return fail(lineNumber, shown + ": expected milliseconds from " +
                                                std::to_string(kMinLoginDeadlineMs) + " to " +
                                                std::to_string(kMaxLoginDeadlineMs));
                }
                (void)next.SetLoginDeadlineMs(static_cast<uint32_t>(*ms));
                break;
            }
            // The two limits share a range and a message, so they share a case and part only at
            // the setter. The sessions limits further down do the same.
            case Key::kMaxSetUpClients:
            case Key::kMaxSetUpClientsPerAddress: {
                const std::optional<uint64_t> count = ParseCount(value, 1, kMaxMaxClients);
                if (!count) return fail(lineNumber, shown + ": expected a number from 1 to " + std::to_string(kMaxMaxClients));
                if (key == Key::kMaxSetUpClients) (void)next.SetMaxSetUpClients(static_cast<uint32_t>(*count));
                else (void)next.SetMaxSetUpClientsPerAddress(static_cast<uint32_t>(*count));
                break;
            }
            case Key::kMaxHeldBytes: {
                const std::optional<uint64_t> bytes = ParseCount(value, kMinMaxHeldBytes, kMaxMaxHeldBytes);
                if (!bytes) {
                    return fail(lineNumber, shown + ": expected a number of bytes from " +
                                                std::to_string(kMinMaxHeldBytes) + " to " +
                                                std::to_string(kMaxMaxHeldBytes));
                }
                (void)next.SetMaxHeldBytes(*bytes);
                break;
            }
            case Key::kLoginFailureDelay: {
                const std::optional<uint64_t> ms = ParseCount(value, 0, kMaxLoginFailureDelayMs);
                // The test of ms has to stand first, as it guards the dereference in the setter
                // call.
                if (!ms || !next.SetLoginFailureDelayMs(static_cast<uint32_t>(*ms))) {
                    return fail(lineNumber, shown + ": expected milliseconds from 0 to " +
                                                std::to_string(kMaxLoginFailureDelayMs));
                }
                break;
            }
            case Key::kMaxSendQueueBytes: {
                const std::optional<uint64_t> bytes = ParseCount(value, kMinMaxSendQueueBytes, kMaxMaxSendQueueBytes);
                if (!bytes) {
                    return fail(lineNumber, shown + ": expected a number of bytes from " +
                                                std::to_string(kMinMaxSendQueueBytes) + " to " +
                                                std::to_string(kMaxMaxSendQueueBytes));
                }
                (void)next.SetMaxSendQueueBytes(*bytes);
                break;
            }
            case Key::kSendStallTimeout: {
                const std::optional<uint64_t> ms = ParseCount(value, kMinSendStallTimeoutMs, kMaxSendStallTimeoutMs);
                if (!ms) {
                    return fail(lineNumber, shown + ": expected milliseconds from " +
                                                std::to_string(kMinSendStallTimeoutMs) + " to " +
                                                std::to_string(kMaxSendStallTimeoutMs));
                }
                (void)next.SetSendStallTimeoutMs(static_cast<uint32_t>(*ms));
                break;
            }
            case Key::kMaxSessionsPerAccount:
            case Key::kMaxSessionsPerAddress: {
                const std::optional<uint64_t> count = ParseCount(value, 1, kMaxMaxClients);
                if (!count) return fail(lineNumber, shown + ": expected a number from 1 to " + std::to_string(kMaxMaxClients));
                if (key == Key::kMaxSessionsPerAccount) (void)next.SetMaxSessionsPerAccount(static_cast<uint32_t>(*count));
                else (void)next.SetMaxSessionsPerAddress(static_cast<uint32_t>(*count));
                break;
            }
            case Key::kCommitGroupWrites: {
                const std::optional<uint64_t> writes = ParseCount(value, 1, kMaxCommitGroupWrites);
                if (!writes) {
                    return fail(lineNumber, shown + ": expected a number from 1 to " +
                                                std::to_string(kMaxCommitGroupWrites));
                }
                (void)next.SetCommitGroupWrites(static_cast<uint32_t>(*writes));
                break;
            }
            case Key::kMaxParticipants: {
                const std::optional<uint64_t> count = ParseCount(value, 1, kMaxMaxParticipants);
                if (!count) {
                    return fail(lineNumber, shown + ": expected a number from 1 to " +
                                                std::to_string(kMaxMaxParticipants));
                }
                (void)next.SetMaxParticipants(static_cast<uint32_t>(*count));
                break;
            }
            case Key::kCommitGroupDelay: {
                const std::optional<uint64_t> ms = ParseCount(value, 0, kMaxCommitGroupDelayMs);
                if (!ms) {
                    return fail(lineNumber, shown + ": expected milliseconds from 0 to " +
                                                std::to_string(kMaxCommitGroupDelayMs));
                }
                (void)next.SetCommitGroupDelayMs(static_cast<uint32_t>(*ms));
                break;
            }
            case Key::kStorageCheckInterval: {
                const std::optional<uint64_t> ms =
                    ParseCount(value, kMinStorageCheckIntervalMs, kMaxStorageCheckIntervalMs);
                if (!ms) {
                    return fail(lineNumber, shown + ": expected milliseconds from " +
                                                std::to_string(kMinStorageCheckIntervalMs) + " to " +
                                                std::to_string(kMaxStorageCheckIntervalMs));
                }
                (void)next.SetStorageCheckIntervalMs(static_cast<uint32_t>(*ms));
                break;
            }
            case Key::kPasswordHashPasses: {
                const std::optional<uint64_t> passes = ParseCount(value, 1, kMaxPasswordHashPasses);
                if (!passes) {
                    return fail(lineNumber, shown + ": expected a number from 1 to " +
                                                std::to_string(kMaxPasswordHashPasses));
                }
                (void)next.SetPasswordHashPasses(static_cast<uint32_t>(*passes));
                break;
            }
            case Key::kPasswordHashMemory: {
                const std::optional<uint64_t> kib =
                    ParseCount(value, kMinPasswordHashMemoryKiB, kMaxPasswordHashMemoryKiB);
                if (!kib) {
                    return fail(lineNumber, shown + ": expected KiB from " +
                                                std::to_string(kMinPasswordHashMemoryKiB) + " to " +
                                                std::to_string(kMaxPasswordHashMemoryKiB));
                }
                (void)next.SetPasswordHashMemoryKiB(static_cast<uint32_t>(*kib));
                break;
            }
            // Cannot be reached, as unknown keys have already moved on to the next line; it is
            // listed to cover the whole enumeration.
            case Key::kUnknown:
                break;
        }
    }
    *this = std::move(next);
    // Tells whether the text named the password key, not whether the password is non-empty: a line
    // with an empty value counts as given.
    if (passwordGiven) *passwordGiven = seen[static_cast<size_t>(Key::kInteroperabilityPassword)];
    if (warnings) warnings->insert(warnings->end(), notes.begin(), notes.end());
    return true;
}

// Opens, checks, reads and parses, in that order. Only a parse that succeeds changes the settings,
// so a failure in any earlier step leaves them as they were. Messages and warnings are prefixed
// with the path.
bool TwServerSettings::LoadFile(const std::string& path, std::vector<std::string>* warnings, std::string* error) {
    if (error) error->clear();
    const auto fail = [&](const std::string& why) {
        if (error) *error = path + ": " + why;
        return false;
    };
    // c_str() would end at the NUL, so a different, shorter path would be opened than the one
    // given and reported.
    if (path.find('\0') != std::string::npos) return fail("the path holds a NUL byte");
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO, which is
    // refused only later by its type. O_NOCTTY keeps a terminal from becoming the controlling one,
    // and O_CLOEXEC keeps the descriptor out of programs started by exec.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        // Only ENOENT counts as "no settings file". A file that exists but cannot be opened, for
        // example for lack of permission, is an error, so the defaults do not silently take its
        // place.
        if (errno == ENOENT) return true;
        return fail(std::strerror(errno));
    }
    // Closes the descriptor on every return below. It is created after the check of fd, so it
    // never closes a negative one.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    // Asks the open descriptor and not the path, so the type, size and permission bits belong to
    // the very file that is read, even if the path is replaced meanwhile.
    if (::fstat(fd, &info) != 0) return fail(std::strerror(errno));
    // A FIFO or a device could block or never end.
    if (!S_ISREG(info.st_mode)) return fail("not a regular file");
    // An early refusal that spares reading a large file. A file of exactly kMaxFileSize bytes is
    // still accepted.
    if (static_cast<uint64_t>(info.st_size) > kMaxFileSize) return fail("larger than a settings file can be");

    std::string content;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            // A signal that interrupts the read is no error, so the read is tried again with
            // nothing lost.
            if (errno == EINTR) continue;
            return fail(std::strerror(errno));
        }
        if (n == 0) break;
        // A read may return fewer bytes than asked for, so only n bytes are taken and the loop
        // goes on until a read returns 0. With the limit checked after each append, content
        // exceeds kMaxFileSize by one buffer at most.
        content.append(buffer, static_cast<size_t>(n));
        // The file may have grown since fstat.
        if (content.size() > kMaxFileSize) return fail("larger than a settings file can be");
    }

    std::string why;
    std::vector<std::string> notes;
    bool passwordGiven = false;
    // From here on the new values are in force and nothing below can turn the result into false.
    // The permission check therefore only warns.
    if (!ParseText(content, &notes, &why, &passwordGiven)) return fail(why);
    for (std::string& note : notes) note = path + ": " + note;
    // The password may have been set before this file was loaded, so it counts only when this text
    // gave it, and an empty one is no secret. The test has to follow the parse, as it reads the
    // values now stored.
    const bool secret = (passwordGiven && !interoperabilityPassword_.IsEmpty()) || !protectionKey_.empty() ||
                        !smtpPassword_.empty();
    // Any permission bit for group or others triggers the warning, not just the read bits: mode
    // 0640 leaves 0040 and warns, while 0600 leaves 0 and does not.
    if (secret && (info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        notes.push_back(path + ": holds a secret but others may read it; make it readable by its owner only");
    }
    // Added behind what the caller already has in the list, so warnings from several loads can be
    // collected in one vector.
    if (warnings) warnings->insert(warnings->end(), notes.begin(), notes.end());
    return true;
}
