// The send protocols through which a server tells participants' calendars of
// changes: a service per URL scheme, made by name through the process service
// manager, whose provider hands out a write target per calendar and
// container. A missing service, provider or target means the message is not
// delivered; nothing is raised.
#pragma once

#include <cstdint>

#include "platform/binding/reference.h"
#include "platform/binding/sequence.h"
#include "platform/binding/type_description.h"
#include "platform/binding/ustring.h"

inline constexpr char16_t kScheduleSendProtocolPrefix[] = u"kelvarn.one.schedule.ScheduleSendProtocol.";

// Kinds of message a write target delivers.
namespace TwSendKind {
constexpr uint16_t kRequest = 1;
constexpr uint16_t kReply = 2;
constexpr uint16_t kCancel = 3;
}  // namespace TwSendKind

// The write target of one calendar container.
class XScheduleWriteContainer : public virtual binding::XInterface {
public:
    // Delivers one message about the item uid; values is a sequence of
    // binding::PropertyValue records, the item's properties.
    virtual void Write(uint16_t kind, const binding::UString& uid, const binding::Sequence& values) = 0;
};

// The provider a send-protocol service answers.
class XScheduleSendProtocol : public virtual binding::XInterface {
public:
    // The target of the calendar at url and its container ("Events",
    // "Tasks"), or empty when there is none.
    virtual void GetWriteContainer(binding::Reference<XScheduleWriteContainer>& out, const binding::UString& url,
                                   const binding::UString& container) = 0;
};

binding::InterfaceKey GetRikXScheduleSendProtocol();
binding::InterfaceKey GetRikXScheduleWriteContainer();
const binding::TypeDescription* GetXScheduleSendProtocolRoxType();
const binding::TypeDescription* GetXScheduleWriteContainerRoxType();

// The service for a URL: the prefix followed by the URL's scheme without a
// leading "." (".schedule://..." gives "...ScheduleSendProtocol.schedule",
// "mailto:..." gives "...ScheduleSendProtocol.mailto"). Empty when the text
// has no scheme.
binding::UString GetScheduleSendProtocolServiceName(const binding::UString& url);

// The service's provider, or empty when the service does not exist, cannot
// be made or is no send protocol.
binding::Reference<XScheduleSendProtocol> CreateScheduleSendProtocol(const binding::UString& url);

// The write target for a calendar URL and container through the service of
// the URL's scheme; empty when any step finds nothing or fails.
binding::Reference<XScheduleWriteContainer> OpenScheduleWriteContainer(const binding::UString& url,
                                                                       const binding::UString& container);
