// A file attached to a schedule item: its MIME type, name and the uid of the
// stored content.
#pragma once

#include <cstdint>

#include "core/values/TwStruct.h"
#include "core/values/TwStructClass.h"
#include "core/values/TwStructList.h"
#include "platform/binding/ustring.h"

struct TwAttachment : TwStruct<TwAttachment> {
    static constexpr const char16_t* kClassName = u"TwAttachment";
    static constexpr uint32_t kClassVersion = 0;
    static TwStructTable<TwAttachment> Properties();

    binding::UString MimeType;
    binding::UString Name;
    binding::UString ContentUid;
};

using TwAttachmentList = TwStructList<TwAttachment>;

// The initialised class descriptor.
inline TwObjectClass* GetTwAttachmentClass() { return TwAttachment::Class(); }
