// The event form of item type "event_norecur": the stored event itself.
#pragma once

#include "client/itemforms/TwEventFormularContent.h"
#include "core/values/ItemPropertyNames.h"

// Differs from its base only in the type name, the container path and the creator. The inherited
// constructor takes the form and type name that Create passes on.
class TwSingleEventFormularContent final : public TwEventFormularContent {
public:
    static constexpr const char16_t* kTypeName = u"event_norecur";
    static constexpr const char16_t* kContainerPath = item_names::kEventsContainer;

    using TwEventFormularContent::TwEventFormularContent;
    static void Create(TwFormular& form, const UString& typeName);

    void GetContainerPath(UString& out) const override { out = kContainerPath; }
};
