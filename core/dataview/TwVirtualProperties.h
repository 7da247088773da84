// Computed properties that the filter levels add to what they read. Their
// handles lie above every stored property's, so they travel in the same
// value lists as stored values; no stored class has them, so they are
// dropped from every write before it reaches a stored object.
#pragma once

#include <cstdint>

namespace TwVirtualProperty {
constexpr int16_t kParticipating = 400;  // BOOL, class filter of items
constexpr int16_t kIsOwner = 401;        // BOOL, class filter of items
constexpr int16_t kIsResponsible = 402;  // BOOL, class filter of items
constexpr int16_t kAccessMode = 403;     // UINT16, rights filter
constexpr int16_t kCalendarUrl = 404;    // UString, class filter of users

constexpr const char16_t* kParticipatingName = u"Participating";
constexpr const char16_t* kIsOwnerName = u"IsOwner";
constexpr const char16_t* kIsResponsibleName = u"IsResponsible";
constexpr const char16_t* kAccessModeName = u"AccessMode";
constexpr const char16_t* kCalendarUrlName = u"CalendarURL";

constexpr bool IsVirtual(int16_t handle) { return handle >= kParticipating && handle <= kCalendarUrl; }
}  // namespace TwVirtualProperty
