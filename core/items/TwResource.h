// A user or another schedulable resource of a server: the rights it grants
// on its calendar, its weekday time entries, and its password, kept only as
// a hash.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/items/TwAccessRights.h"
#include "core/items/TwTimeModifier.h"
#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwContainerObject.h"
#include "core/values/TwStruct.h"
#include "core/values/TwStructClass.h"
#include "core/values/TwValueList.h"
#include "platform/binding/ustring.h"

struct TwResource : TwStruct<TwResource, TwContainerObject> {
    static constexpr const char16_t* kClassName = u"TwResource";
    static constexpr uint32_t kClassVersion = 199809303;
    static TwStructTable<TwResource> Properties();

    // The view levels this resource grants the user on its calendar: the
    // last UserRights entry for exactly that uid, else DefaultRights.
    void GetAccessRights(const binding::UString& userUid, uint16_t& viewPublic, uint16_t& viewConfidential,
                         uint16_t& viewPrivate) const;
    // Replaces out ([]UINT16) with the weekdays, 7 down to 1, that have a
    // time entry of Type 1; false, out untouched, for a list of another type.
    bool GetTimeModifierWeekDays(TwValueList& out) const;

    binding::UString Type;
    binding::UString Name;
    // An Argon2id hash, or empty for no password; set and checked only
    // through SetResourcePassword and VerifyResourcePassword.
    binding::UString Password;
    binding::UString Login;
    binding::UString EMail;
    // Nobody is an administrator unless the flag is written: a record that
    // leaves it out reads false.
    uint8_t IsAdministrator = 0;         // "BOOL"
    uint8_t IsSuperAdministrator = 0;    // "BOOL"
    // Counts only where the viewer has full access already (his own
    // calendar, or one he acts for): there he may remove invitations of
    // other organisers, a received cancellation among them.
    uint8_t MayRemoveForeignItems = 1;   // "BOOL"
    uint8_t IsScheduleableResource = 1;  // "BOOL"
    TwAccessRights DefaultRights;        // for users without an own entry
    TwAccessRightsList UserRights;
    TwValueList Categories{GetUStringType()};  // []UString
    TwTimeModifierList TimeModifiers;
    TwValueList Designates{GetUStringType()};  // []UString: uids of users acting for it
    uint8_t DefaultAlarmOn = 0;                // "BOOL"
    uint16_t DefaultReminderDistance = 0;
    uint16_t DefaultAccessLevel = 3;
    uint8_t ReadAccess = 1;  // "BOOL"
};

// The initialised class descriptor.
inline TwObjectClass* GetTwResourceClass() { return TwResource::Class(); }

// Passwords. A resource keeps only an Argon2id hash of its password; an
// empty Password means the resource has none, and then only the empty
// password is accepted (the anonymous and empty-password users).

// Work factors of new hashes. Verification takes them from the hash itself.
struct TwPasswordHashCost {
    uint64_t opsLimit;
    size_t memLimit;  // bytes
};
// The interactive preset, the default.
TwPasswordHashCost GetDefaultPasswordHashCost();
TwPasswordHashCost GetPasswordHashCost();
// For the whole process; false (nothing changes) outside the range from the
// hash's minimum to the most a stored hash may ask of a verifier.
bool SetPasswordHashCost(TwPasswordHashCost cost);

// Stores a fresh hash of clearText (or empty for an empty clearText) in
// the resource's Password. False when hashing fails; Password then is as
// it was.
bool SetResourcePassword(TwResource& resource, const binding::UString& clearText);
// Whether clearText is the resource's password. A stored value that is not
// an Argon2id hash within the verifier's limits never verifies. Every
// refusal of a non-empty clearText costs one verification, so the time taken
// does not tell what the record holds.
bool VerifyResourcePassword(const TwResource& resource, const binding::UString& clearText);
// The work of one failed verification of clearText (against a hash of the
// current cost): for a login that names no record, which must take as long
// as a wrong password.
void SpendPasswordVerification(const binding::UString& clearText);
