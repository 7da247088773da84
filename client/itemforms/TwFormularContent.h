// The item-type half of an item form: it owns the item object the form's
// controls edit, builds the controls and tells the form when to store. The
// form (TwFormular) owns its content and drives it through these operations.
#pragma once

#include <cstdint>
#include <string>

#include "core/values/TwPropertyName.h"
#include "platform/binding/ustring.h"
#include "platform/gui/window.h"

class TwFormular;
class TwObject;

class TwFormularContent {
public:
    using UString = binding::UString;

    TwFormularContent(TwFormular& form, UString typeName) : typeName_(std::move(typeName)), form_(form) {}
    virtual ~TwFormularContent() = default;
    TwFormularContent(const TwFormularContent&) = delete;
    TwFormularContent& operator=(const TwFormularContent&) = delete;

    // Once, right after creation, before anything else.
    virtual void Initialize() {}
    // Hands the pending changes to the form's store and forgets the item
    // object. A failing store reaches the caller.
    virtual void Commit() = 0;
    // Moves the edits the controls still hold into the item object; stores
    // nothing.
    virtual void TakeEdits() {}
    // Looks up what the controls hold unresolved (names typed while the
    // server could not be asked) before a store; false, with what waits in
    // waiting, while it still cannot be.
    virtual bool LookUpNames(std::string& waiting) {
        waiting.clear();
        return true;
    }
    // The item object the controls edit; made on first use.
    virtual TwObject* GetItem() = 0;
    // The dotted container path of items of this type.
    virtual void GetContainerPath(UString& out) const = 0;
    // The item object received new values: names (changed properties, last
    // changed first); isNew for the first version of an item.
    virtual void ItemChanged(const TwPropertyNameList& names, bool isNew) = 0;
    // Null while the content window does not exist.
    virtual gui::Window GetWindow() const = 0;
    virtual bool WantsItemLock() const { return false; }
    // The height in pixels that shows the page the form shows now with none
    // of its fields scrolled away; 0 when the content cannot say.
    virtual int32_t GetShownPageHeight() { return 0; }

    const UString& GetTypeName() const { return typeName_; }
    TwFormular& GetForm() const { return form_; }

private:
    UString typeName_;
    TwFormular& form_;
};
