// The send protocols through which a server tells participants' calendars of
// changes: a service per URL scheme, made by name through the process service
// manager, whose provider (this interface) hands out a write target per
// calendar and container. A missing service, provider or target means the
// message is not delivered; nothing is raised.
#pragma once

#include "core/remote/XScheduleWriteContainer.h"
#include "platform/binding/reference.h"
#include "platform/binding/type_description.h"
#include "platform/binding/ustring.h"

inline constexpr char16_t kScheduleSendProtocolPrefix[] = u"kelvarn.one.schedule.ScheduleSendProtocol.";

// The provider a send-protocol service answers.
class XScheduleSendProtocol : public virtual binding::XInterface {
public:
    // The target of the calendar at url and its container ("Events",
    // "Tasks"), or empty when there is none.
    virtual void GetWriteContainer(binding::Reference<XScheduleWriteContainer>& out, const binding::UString& url,
                                   const binding::UString& container) = 0;
};

// The key objects are asked with; the same on every call.
binding::InterfaceKey GetRikXScheduleSendProtocol();
// "kelvarn.one.schedule.XScheduleSendProtocol", registered by name at load.
const binding::TypeDescription* GetXScheduleSendProtocolRoxType();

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
