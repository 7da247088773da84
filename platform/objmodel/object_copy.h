// The object-copy interface: an object that makes a detached copy of itself,
// handed out as the copy's own object-copy interface.
#pragma once

#include "platform/binding/interface_id.h"
#include "platform/binding/reference.h"
#include "platform/binding/type_description.h"

namespace objmodel {

class XObjectCopy : public virtual binding::XInterface {
public:
    // Method 0 on the wire.
    virtual binding::Reference<XObjectCopy> CreateCopy() = 0;
};

const binding::InterfaceId& ObjectCopyId();
binding::InterfaceKey ObjectCopyKey();
// The interface type, registered by name at load; its stub answers with the
// copy as an any of this type.
const binding::TypeDescription* XObjectCopyType();

}  // namespace objmodel
