// What a view shows and has selected, as the scripting interface describes
// it: the Uids of the selected items and the container shown. The event and
// task views' states build on it.
#pragma once

#include <cstdint>
#include <span>

#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwStruct.h"
#include "core/values/TwStructClass.h"
#include "core/values/TwValueList.h"
#include "platform/binding/ustring.h"

struct TwViewStateDescriptor : TwStruct<TwViewStateDescriptor> {
    static constexpr const char16_t* kClassName = u"TwViewStateDescriptor";
    static constexpr uint32_t kClassVersion = 1;
    static TwStructTable<TwViewStateDescriptor> Properties();
    static TwObjectClass* StaticDescriptor();  // held by the UI descriptor registry

    // Selects exactly uid in container.
    void SetSelection(const binding::UString& uid, const binding::UString& container);
    // Selects uids, kept last first, in container; an empty list keeps the
    // selection and changes only the container.
    void SetSelectionList(std::span<const binding::UString> uids, const binding::UString& container);

    TwValueList SelectedUids{GetUStringType()};  // []UString
    binding::UString Container;
};

// The initialised class descriptor.
inline TwObjectClass* GetTwViewStateDescriptorClass() { return TwViewStateDescriptor::Class(); }
