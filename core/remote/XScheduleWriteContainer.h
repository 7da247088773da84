// The write target of one calendar container: a send protocol hands one out
// per calendar and container (XScheduleSendProtocol), and each message about
// a changed item goes to it.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/binding/reference.h"
#include "platform/binding/sequence.h"
#include "platform/binding/type_description.h"
#include "platform/binding/ustring.h"

// Kinds of message a write target delivers.
namespace TwSendKind {
constexpr uint16_t kRequest = 1;
constexpr uint16_t kReply = 2;
constexpr uint16_t kCancel = 3;
}  // namespace TwSendKind

class XScheduleWriteContainer : public virtual binding::XInterface {
public:
    // Delivers one message about the item uid; values is a sequence of
    // binding::PropertyValue records, the item's properties.
    virtual void Write(uint16_t kind, const binding::UString& uid, const binding::Sequence& values) = 0;
    // The same for a caller in this process that writes one item to many
    // targets: a target that keeps the values keeps them shared, so an item
    // sent to thousands is held once. The default writes a copy.
    virtual void WriteShared(uint16_t kind, const binding::UString& uid,
                             const std::shared_ptr<const binding::Sequence>& values) {
        Write(kind, uid, *values);
    }
};

// The key objects are asked with; the same on every call.
binding::InterfaceKey GetRikXScheduleWriteContainer();
// "kelvarn.one.schedule.XScheduleWriteContainer", registered by name at load.
const binding::TypeDescription* GetXScheduleWriteContainerRoxType();
