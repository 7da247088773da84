// The content of a user or resource record's form (form 304): bound
// controls only, over the server's "Rights.Resources".
#pragma once

#include "client/itemforms/TwItemFormularContent.h"
#include "core/values/ItemPropertyNames.h"

class TwUserFormularContent final : public TwItemFormularContent {
public:
    static constexpr const char16_t* kTypeName = u"user";
    static constexpr const char16_t* kContainerPath = item_names::kResourcesContainer;
    static constexpr uint16_t kFormId = 304;

    using TwItemFormularContent::TwItemFormularContent;

    // The item type table's creator.
    static void Create(TwFormular& form, const UString& typeName);

    void GetContainerPath(UString& out) const override { out = kContainerPath; }

protected:
    TwObject::Ptr CreateItem() const override;
    uint16_t GetFormId() const override { return kFormId; }
};
