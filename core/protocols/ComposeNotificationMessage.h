// A notification mail about one event or task, composed in a folder of the
// messaging system: a ".murk/message" whose body is a "multipart/mixed"
// container holding (when asked for) an empty part, the HTML part filled
// from the item's template, and the item as a one-item vCalendar attachment
// "data.vcs". The sender adds addresses and subject and files it.
#pragma once

#include <cstdint>

#include "core/remote/TwResourceCodeTableSet.h"
#include "core/remote/XRemoteScheduleDataView.h"
#include "core/values/TwObject.h"
#include "core/values/TwValueList.h"
#include "platform/binding/property_set.h"
#include "platform/binding/reference.h"
#include "platform/binding/ustring.h"
#include "platform/mail/mail_system.h"

inline constexpr char16_t kEventsContainer[] = u"Events";
inline constexpr char kAttachmentType[] = "text/x-vCalendar; name=\"data.vcs\"";

// Builds the message in folder and sets message to it; message stays empty
// when the messaging system cannot make it (no folder, no data containers).
// The item's Method is set to method first. Container "Events" exports the
// item as an event, anything else as a task. noEmptyPart 0 adds the empty
// first part. With translate set, the attachment writes receiverUrl as
// "<receiver>" and senderKey as senderUrl. Without code tables the core's
// (resource 300) are loaded for the call. view converts the item's times for
// the HTML part (BuildNotificationHtml).
void ComposeNotificationMessage(binding::Reference<binding::XPropertyAccessor>& message,
                                const binding::Reference<mail::XFolder>& folder, TwObject& item,
                                const binding::UString& container, uint16_t method, uint8_t noEmptyPart,
                                const binding::UString& senderKey, const binding::UString& senderUrl,
                                const binding::UString& receiverUrl, uint8_t translate,
                                const TwResourceCodeTableSet* codeTables, XRemoteScheduleDataView* view = nullptr);

// The same for an item given as property values (one row of a view): a
// protocol event for "Events", else a protocol task, without translation.
void CreateNotificationMessage(binding::Reference<binding::XPropertyAccessor>& message,
                               const binding::Reference<mail::XFolder>& folder, const TwValueList& values,
                               const binding::UString& container, uint16_t method, uint8_t noEmptyPart);
