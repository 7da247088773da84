// A resource's Password is protected and hidden: it is scrambled in streams
// and never crosses to a peer, and what it holds is only ever a hash.
#include "core/items/TwResource.h"

#include <sodium.h>

#include <array>
#include <charconv>
#include <mutex>
#include <string>
#include <string_view>

#include "core/items/TwPasswordCheckMemory.h"
#include "core/values/TwPropertyDescriptor.h"
#include "core/values/TwSequenceType.h"

namespace {

TwNamedObject* UStringSequence() { return GetSequenceType(GetUStringType()); }

constexpr std::array kProperties{
    TwStructMember<&TwResource::Type>(u"Type", &GetUStringType),
    TwStructMember<&TwResource::Name>(u"Name", &GetUStringType),
    TwStructMember<&TwResource::EMail>(u"EMail", &GetUStringType),
    // Never to a peer in any form, not even scrambled.
    TwStructMember<&TwResource::Password>(u"Password", &GetUStringType,
                                          TwPropertyFlags::kProtected | TwPropertyFlags::kHidden),
    TwStructMember<&TwResource::Login>(u"Login", &GetUStringType),
    TwStructMember<&TwResource::DefaultRights>(u"DefaultRights", &TwStructType<TwAccessRights>),
    TwStructMember<&TwResource::UserRights>(u"UserRights", &TwStructSequenceType<TwAccessRights>),
    TwStructMember<&TwResource::Categories>(u"Categories", &UStringSequence),
    TwStructMember<&TwResource::TimeModifiers>(u"TimeModifiers", &TwStructSequenceType<TwTimeModifier>),
    TwStructMember<&TwResource::Designates>(u"Designates", &UStringSequence),
    TwStructMember<&TwResource::IsAdministrator>(u"IsAdministrator", &GetBoolType),
    TwStructMember<&TwResource::IsSuperAdministrator>(u"IsSuperAdministrator", &GetBoolType),
    TwStructMember<&TwResource::MayRemoveForeignItems>(u"MayRemoveForeignItems", &GetBoolType),
    TwStructMember<&TwResource::IsScheduleableResource>(u"IsScheduleableResource", &GetBoolType),
    TwStructMember<&TwResource::DefaultAlarmOn>(u"DefaultAlarmOn", &GetBoolType),
    TwStructMember<&TwResource::DefaultReminderDistance>(u"DefaultReminderDistance", &GetUInt16Type),
    TwStructMember<&TwResource::DefaultAccessLevel>(u"DefaultAccessLevel", &GetUInt16Type),
    TwStructMember<&TwResource::ReadAccess>(u"ReadAccess", &GetBoolType),
};

}  // namespace

TwStructTable<TwResource> TwResource::Properties() { return kProperties; }

void TwResource::GetAccessRights(const binding::UString& userUid, uint16_t& viewPublic, uint16_t& viewConfidential,
                                 uint16_t& viewPrivate) const {
    const TwAccessRights* chosen = &DefaultRights;
    // From the end: a later entry for the same user wins.
    for (uint16_t i = UserRights.Count(); i > 0; --i) {
        const TwAccessRights* entry = UserRights.At(i - 1);
        if (entry != nullptr && entry->ResourceUid == userUid) {
            chosen = entry;
            break;
        }
    }
    viewPublic = chosen->ViewPublic;
    viewConfidential = chosen->ViewConfidential;
    viewPrivate = chosen->ViewPrivate;
}

bool TwResource::GetTimeModifierWeekDays(TwValueList& out) const {
    if (out.GetElementType() != GetUInt16Type()) return false;
    constexpr uint16_t kShownType = 1;
    std::array<bool, 8> marked{};  // index 1 Monday .. 7 Sunday
    for (uint16_t i = 0; i < TimeModifiers.Count(); ++i) {
        const TwTimeModifier* entry = TimeModifiers.At(i);
        if (entry != nullptr && entry->Type == kShownType && entry->WeekDay >= 1 && entry->WeekDay <= 7) {
            marked[entry->WeekDay] = true;
        }
    }
    out.Clear();
    for (uint16_t day = 7; day >= 1; --day) {
        if (marked[day]) out.Insert(out.Count(), &day);
    }
    return true;
}

// ---------------------------------------------------------------------------
// Password hashes.

namespace {

constexpr std::string_view kArgon2idPrefix = "$argon2id$";

// The most a stored hash may ask of a verifier: a hash read from a file or
// a peer must not make a login allocate gigabytes or spin for minutes.
constexpr uint64_t kMaxOpsLimit = crypto_pwhash_OPSLIMIT_SENSITIVE;
constexpr size_t kMaxMemLimit = crypto_pwhash_MEMLIMIT_MODERATE;

std::mutex g_costLock;
// Guarded by g_costLock.
TwPasswordHashCost g_cost{crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE};

bool SodiumReady() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// The clear text as UTF-8, wiped when it goes.
class ClearBytes {
public:
    explicit ClearBytes(const binding::UString& text) : bytes_(binding::Narrow(text)) {}
    ~ClearBytes() {
        if (!bytes_.empty()) sodium_memzero(bytes_.data(), bytes_.size());
    }
    ClearBytes(const ClearBytes&) = delete;
    ClearBytes& operator=(const ClearBytes&) = delete;
    const char* Data() const { return bytes_.data(); }
    unsigned long long Size() const { return bytes_.size(); }

private:
    std::string bytes_;
};

// Reads "key=<digits>" at the front of text, then skips the separator.
bool ReadParameter(std::string_view& text, std::string_view key, char separator, uint64_t& out) {
    if (text.substr(0, key.size()) != key) return false;
    text.remove_prefix(key.size());
    const char* end = text.data() + text.size();
    const auto [next, error] = std::from_chars(text.data(), end, out);
    if (error != std::errc() || next == text.data() || next == end || *next != separator) return false;
    text.remove_prefix(static_cast<size_t>(next - text.data()) + 1);
    return true;
}

// Whether hash is an Argon2id hash whose work factors a verifier accepts:
// "$argon2id$v=19$m=<KiB>,t=<passes>,p=1$<salt>$<hash>".
// Whether hash is an Argon2id hash of a cost this process checks; memory
// then holds the bytes its check takes.
bool IsAcceptableHash(std::string_view hash, uint64_t& memory) {
    if (hash.size() >= crypto_pwhash_STRBYTES || hash.substr(0, kArgon2idPrefix.size()) != kArgon2idPrefix) {
        return false;
    }
    std::string_view rest = hash.substr(kArgon2idPrefix.size());
    uint64_t version = 0;
    uint64_t memKiB = 0;
    uint64_t passes = 0;
    uint64_t lanes = 0;
    if (!ReadParameter(rest, "v=", '$', version) || !ReadParameter(rest, "m=", ',', memKiB) ||
        !ReadParameter(rest, "t=", ',', passes) || !ReadParameter(rest, "p=", '$', lanes)) {
        return false;
    }
    memory = memKiB * 1024;
    return lanes == 1 && passes >= 1 && passes <= kMaxOpsLimit && memKiB <= kMaxMemLimit / 1024;
}

}  // namespace

TwPasswordHashCost GetDefaultPasswordHashCost() {
    return {crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE};
}

TwPasswordHashCost GetPasswordHashCost() {
    std::lock_guard guard(g_costLock);
    return g_cost;
}

bool SetPasswordHashCost(TwPasswordHashCost cost) {
    // Argon2id itself needs at least one pass; the library's own minimum for
    // the generic operation is higher for the older variant.
    if (cost.opsLimit < 1 || cost.opsLimit > kMaxOpsLimit) return false;
    if (cost.memLimit < crypto_pwhash_MEMLIMIT_MIN || cost.memLimit > kMaxMemLimit) return false;
    std::lock_guard guard(g_costLock);
    g_cost = cost;
    return true;
}

bool SetResourcePassword(TwResource& resource, const binding::UString& clearText) {
    if (clearText.IsEmpty()) {
        resource.Password = binding::UString();
        return true;
    }
    if (!SodiumReady()) return false;
    const TwPasswordHashCost cost = GetPasswordHashCost();
    const ClearBytes clear(clearText);
    char hash[crypto_pwhash_STRBYTES] = {};
    const TwPasswordCheckMemory::Hold memory(cost.memLimit);
    if (crypto_pwhash_str_alg(hash, clear.Data(), clear.Size(), cost.opsLimit, cost.memLimit,
                              crypto_pwhash_ALG_ARGON2ID13) != 0) {
        return false;
    }
    resource.Password = binding::Wide(hash);
    return true;
}

bool VerifyResourcePassword(const TwResource& resource, const binding::UString& clearText) {
    if (resource.Password.IsEmpty()) {
        if (clearText.IsEmpty()) return true;
        // A password given where none is kept costs what a wrong one costs.
        SpendPasswordVerification(clearText);
        return false;
    }
    const std::string stored = binding::Narrow(resource.Password);
    uint64_t bytes = 0;
    if (!IsAcceptableHash(stored, bytes) || !SodiumReady()) {
        SpendPasswordVerification(clearText);
        return false;
    }
    const ClearBytes clear(clearText);
    const TwPasswordCheckMemory::Hold memory(bytes);
    return crypto_pwhash_str_verify(stored.c_str(), clear.Data(), clear.Size()) == 0;
}

void SpendPasswordVerification(const binding::UString& clearText) {
    if (!SodiumReady()) return;
    // One hash of a random password per cost, made on first use; a
    // verification against it never succeeds.
    static std::mutex lock;
    static TwPasswordHashCost madeFor{0, 0};
    static std::string decoy;
    std::string hash;
    const TwPasswordHashCost cost = GetPasswordHashCost();
    // One hold for the making and the check, taken before the lock, so no
    // check waits for memory while holding it.
    const TwPasswordCheckMemory::Hold memory(cost.memLimit);
    {
        std::lock_guard guard(lock);
        if (decoy.empty() || madeFor.opsLimit != cost.opsLimit || madeFor.memLimit != cost.memLimit) {
            unsigned char secret[32];
            randombytes_buf(secret, sizeof secret);
            char made[crypto_pwhash_STRBYTES] = {};
            const int failed = crypto_pwhash_str_alg(made, reinterpret_cast<const char*>(secret), sizeof secret,
                                                     cost.opsLimit, cost.memLimit, crypto_pwhash_ALG_ARGON2ID13);
            sodium_memzero(secret, sizeof secret);
            if (failed != 0) return;
            decoy = made;
            madeFor = cost;
        }
        hash = decoy;
    }
    const ClearBytes clear(clearText);
    // Never a match: the decoy's password was random and is gone.
    if (crypto_pwhash_str_verify(hash.c_str(), clear.Data(), clear.Size()) == 0) return;
}
