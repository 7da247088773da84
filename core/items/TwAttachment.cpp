/*
 * Lists an attachment's three text properties; the content itself is not in the record, only the
 * uid that leads to it.
 */
#include "core/items/TwAttachment.h"

#include <array>

#include "core/values/TwBuiltinTypes.h"

TwStructTable<TwAttachment> TwAttachment::Properties() {
    static constexpr std::array kProperties{
        TwStructMember<&TwAttachment::MimeType>(u"MimeType", &GetUStringType),
        TwStructMember<&TwAttachment::Name>(u"Name", &GetUStringType),
        TwStructMember<&TwAttachment::ContentUid>(u"ContentUid", &GetUStringType),
    };
    return kProperties;
}
