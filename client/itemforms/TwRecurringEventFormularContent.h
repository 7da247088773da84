// The event form of item type "event": one occurrence, through the
// recurring layer.
#pragma once

#include "client/itemforms/TwEventFormularContent.h"
#include "core/values/ItemPropertyNames.h"

class TwRecurringEventFormularContent final : public TwEventFormularContent {
public:
    static constexpr const char16_t* kTypeName = u"event";
    static constexpr const char16_t* kContainerPath = item_names::kRecurringEventsContainer;

    using TwEventFormularContent::TwEventFormularContent;
    static void Create(TwFormular& form, const UString& typeName);

    void GetContainerPath(UString& out) const override { out = kContainerPath; }
};
