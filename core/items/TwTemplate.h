// A named item template.
#pragma once

#include <cstdint>

#include "core/values/TwContainerObject.h"
#include "core/values/TwStruct.h"
#include "core/values/TwStructClass.h"
#include "platform/binding/ustring.h"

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

// The initialised class descriptor.
inline TwObjectClass* GetTwTemplateClass() { return TwTemplate::Class(); }
