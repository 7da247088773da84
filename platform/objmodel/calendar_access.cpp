#include "platform/objmodel/calendar_access.h"

#include <string_view>

namespace objmodel {

namespace {

// The object model's ids share the family tail of the runtime's interfaces.
binding::InterfaceKey KeyOfText(std::string_view text) { return binding::KeyOf(*binding::InterfaceId::Parse(text)); }

}  // namespace

binding::InterfaceKey ServiceTimeZoneKey() {
    static const binding::InterfaceKey key = KeyOfText("{E2291C30-33D6-11D1-A000-BEAA90559D24}");
    return key;
}

binding::InterfaceKey CalendarAccessFactoryKey() {
    static const binding::InterfaceKey key = KeyOfText("{E2291C31-33D6-11D1-A000-BEAA90559D24}");
    return key;
}

binding::InterfaceKey CursorDescriptorFactoryKey() {
    static const binding::InterfaceKey key = KeyOfText("{E2291C32-33D6-11D1-A000-BEAA90559D24}");
    return key;
}

binding::InterfaceKey ServiceCloneKey() {
    static const binding::InterfaceKey key = KeyOfText("{E2291C33-33D6-11D1-A000-BEAA90559D24}");
    return key;
}

binding::InterfaceKey ServiceAccessKey() {
    static const binding::InterfaceKey key = KeyOfText("{E2291C34-33D6-11D1-A000-BEAA90559D24}");
    return key;
}

binding::InterfaceKey CursorPositionKey() {
    static const binding::InterfaceKey key = KeyOfText("{E2291C35-33D6-11D1-A000-BEAA90559D24}");
    return key;
}

binding::InterfaceKey CursorOwnerKey() {
    static const binding::InterfaceKey key = KeyOfText("{E2291C36-33D6-11D1-A000-BEAA90559D24}");
    return key;
}

binding::InterfaceKey ItemCopyKey() {
    static const binding::InterfaceKey key = KeyOfText("{E2291C37-33D6-11D1-A000-BEAA90559D24}");
    return key;
}

}  // namespace objmodel
