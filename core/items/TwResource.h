// Who uses a schedule server and what items refer to: users and other
// schedulable resources (TwResource, with the rights they grant on their
// calendars, their weekday time entries and their password hash), the
// client's user records, groups, item templates and time zones.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/items/TwItemParts.h"
#include "core/values/TwContainerObject.h"

// Rights a calendar's owner grants: whether the user may invite the owner,
// and the view level (1 most to 3 least) for each access level of items.
struct TwAccessRights : TwStruct<TwAccessRights> {
    static constexpr const char16_t* kClassName = u"TwAccessRights";
    static constexpr uint32_t kClassVersion = 0;
    static TwStructTable<TwAccessRights> Properties();

    uint8_t MayInvite = 1;  // "BOOL"
    uint16_t ViewPrivate = 3;
    uint16_t ViewConfidential = 2;
    uint16_t ViewPublic = 1;
    binding::UString ResourceUid;  // in UserRights: the user the entry is for
};

// One time entry of a user for one weekday.
struct TwTimeModifier : TwStruct<TwTimeModifier> {
    static constexpr const char16_t* kClassName = u"TwTimeModifier";
    static constexpr uint32_t kClassVersion = 0;
    static TwStructTable<TwTimeModifier> Properties();

    // Both times start as one reading of the clock, so a new entry is an
    // empty span rather than one of a few ticks.
    TwTimeModifier() : StartTime(tools::Time::Now()), EndTime(StartTime) {}
    TwTimeModifier(const TwTimeModifier&) = default;
    TwTimeModifier& operator=(const TwTimeModifier&) = default;

    uint16_t Type = 0;  // only type 1 shows in free/busy views
    uint16_t WeekDay = 1;  // 1 Monday to 7 Sunday
    tools::Time StartTime;
    tools::Time EndTime;
};

// One period of a time zone.
struct TwTimeZoneInfo : TwStruct<TwTimeZoneInfo> {
    static constexpr const char16_t* kClassName = u"TwTimeZoneInfo";
    static constexpr uint32_t kClassVersion = 1;
    static TwStructTable<TwTimeZoneInfo> Properties();

    // The latest beginning of the period at or before the local date-time
    // (TwTimeZoneConversion.cpp); false when it has not begun by then.
    bool GetStartBefore(const tools::DateTime& local, tools::DateTime& out) const;

    tools::DateTime StartDate;           // the only start when there are no rules
    TwRecurrencyList StartRecurrencies;  // rules by which the period starts again
    TwDuration Offset;                   // local time = UTC + Offset
};

using TwAccessRightsList = TwStructList<TwAccessRights>;
using TwTimeModifierList = TwStructList<TwTimeModifier>;
using TwTimeZoneInfoList = TwStructList<TwTimeZoneInfo>;

// A user or another schedulable resource of a server.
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
    uint8_t IsAdministrator = 1;         // "BOOL"
    uint8_t IsSuperAdministrator = 0;    // "BOOL"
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

// The client's record of a user, with the access mode it was read under.
struct TwClientResource : TwStruct<TwClientResource, TwResource> {
    static constexpr const char16_t* kClassName = u"TwClientResource";
    static constexpr uint32_t kClassVersion = 1;
    static TwStructTable<TwClientResource> Properties();

    uint16_t AccessMode = 0;
};

struct TwGroup : TwStruct<TwGroup, TwContainerObject> {
    static constexpr const char16_t* kClassName = u"TwGroup";
    static constexpr uint32_t kClassVersion = 0;
    static TwStructTable<TwGroup> Properties();

    binding::UString Name;
};

struct TwTimeZone : TwStruct<TwTimeZone, TwContainerObject> {
    static constexpr const char16_t* kClassName = u"TwTimeZone";
    static constexpr uint32_t kClassVersion = 0;
    static TwStructTable<TwTimeZone> Properties();

    // Conversions in place between UTC and the zone's local time, by the
    // period with the latest beginning (TwTimeZoneConversion.cpp).
    void ToUtc(tools::DateTime& dateTime) const;
    void ToLocalTime(tools::DateTime& dateTime) const;

    binding::UString Description;
    TwTimeZoneInfoList TimeZoneInfos;
};

// A named item template.
struct TwTemplate : TwStruct<TwTemplate, TwContainerObject> {
    static constexpr const char16_t* kClassName = u"TwTemplate";
    static constexpr uint32_t kClassVersion = 0;
    static TwStructTable<TwTemplate> Properties();

    binding::UString Name;
    binding::UString ContainerType;
    // The second property named "Uid" (handle 4); look-up by name finds it,
    // while the container object's Uid stays the template's identity.
    binding::UString TemplateUid;
};

// The initialised class descriptors.
inline TwObjectClass* GetTwTimeModifierClass() { return TwTimeModifier::Class(); }
inline TwObjectClass* GetTwTimeZoneInfoClass() { return TwTimeZoneInfo::Class(); }
inline TwObjectClass* GetTwAccessRightsClass() { return TwAccessRights::Class(); }
inline TwObjectClass* GetTwResourceClass() { return TwResource::Class(); }
inline TwObjectClass* GetTwClientResourceClass() { return TwClientResource::Class(); }
inline TwObjectClass* GetTwGroupClass() { return TwGroup::Class(); }
inline TwObjectClass* GetTwTimeZoneClass() { return TwTimeZone::Class(); }
inline TwObjectClass* GetTwTemplateClass() { return TwTemplate::Class(); }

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
// an Argon2id hash within the verifier's limits never verifies.
bool VerifyResourcePassword(const TwResource& resource, const binding::UString& clearText);
