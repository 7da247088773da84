// The mail of a reminder with the mail flag: an HTML mail about the event
// to the reminder's address, else the user's own ("UserEMail"), filed in
// the client's out-box for sending. Every failure (no out-box, no address,
// no internet library) sends nothing, silently. GUI thread.
#pragma once

#include <cstdint>
#include <string>

#include "platform/binding/ustring.h"

struct TwShortEventInfo;

inline constexpr uint16_t kReminderSubjectText = 362;
inline constexpr uint16_t kReminderSenderText = 364;
inline constexpr uint16_t kReminderHeadingText = 365;
inline constexpr uint16_t kReminderLineText = 369;

// index: of the reminder in the event's list; none (0xFFFF) means no
// address of its own.
// The mail's HTML body for the subject and the event's form address.
std::string BuildReminderMailBody(const TwShortEventInfo& event, const std::string& subject, const std::string& url);

void SendReminderMail(const TwShortEventInfo& event, const binding::UString& url, uint16_t index);
