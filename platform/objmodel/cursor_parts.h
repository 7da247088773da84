// The parts a calendar cursor offers beside XCursor and the parts of
// calendar_access.h: change events for listeners, bookmarks, group rows,
// display texts and the default states of the current row's properties.
// Each interface is known by one id; an object that offers it answers that
// id's key with the part.
//
// XPropertyDefaults has an assigned key like the others: the small fixed
// key 3 belongs to the binding's class table here.
#pragma once

#include "platform/binding/any.h"
#include "platform/binding/interface_id.h"
#include "platform/binding/property_set.h"
#include "platform/binding/reference.h"
#include "platform/binding/remote_object.h"
#include "platform/binding/sequence.h"
#include "platform/binding/type_description.h"
#include "platform/binding/ustring.h"

#include <cstdint>

// What a cursor tells its item-change listeners.
struct TwItemChangeEvent {
    // Kinds.
    static constexpr int32_t kRebuilding = 0;  // all rows are about to be rebuilt
    static constexpr int32_t kRebuilt = 1;     // all rows were rebuilt
    static constexpr int32_t kInserted = 2;
    static constexpr int32_t kRemoved = 3;
    static constexpr int32_t kChanged = 4;

    binding::Reference<binding::XInterface> Source;  // the cursor
    binding::Any Uid;                                // the row's item uid as a string; void when no item row is named
    int32_t Kind = 0;
    // A property set that owns a copy of the row's item; empty when no item
    // row is named.
    binding::Reference<binding::XPropertyAccessor> Item;
};

namespace objmodel {

class XItemChangeListener : public binding::XEventListener {
public:
    virtual void itemChanged(const TwItemChangeEvent& event) = 0;
};

class XItemChangeBroadcaster : public virtual binding::XInterface {
public:
    virtual void addItemChangeListener(const binding::Reference<binding::XInterface>& listener) = 0;
    virtual void removeItemChangeListener(const binding::Reference<binding::XInterface>& listener) = 0;
};

class XItemBookmarks : public virtual binding::XInterface {
public:
    // The current row's item uid as a string; void away from an item row.
    virtual binding::Any getBookmark() = 0;
    // False for anything but a string, and for a string no row carries.
    virtual bool moveToBookmark(const binding::Any& bookmark) = 0;
};

class XGroupRowAccess : public virtual binding::XInterface {
public:
    // The current row's depth in the row tree, minus one.
    virtual uint16_t getGroupLevel() = 0;
    // The current row's key value of grouping entry index, as text and as
    // an any; empty past the row's keys.
    virtual binding::UString getGroupValueText(uint16_t index) = 0;
    virtual binding::Any getGroupValue(uint16_t index) = 0;
};

class XItemDisplayText : public virtual binding::XInterface {
public:
    // The text a user sees for the value at a dotted property path of the
    // current row.
    virtual binding::UString getDisplayText(const binding::UString& path) = 0;
};

class XPropertyDefaults : public virtual binding::XInterface {
public:
    // 1 when the property is left at its default when the row is written.
    virtual int32_t getDefaultState(const binding::UString& name) = 0;
    virtual binding::Sequence getDefaultStates(const binding::Sequence& names) = 0;
    virtual void setToDefault(const binding::UString& name) = 0;
    virtual binding::Any getDefaultValue(const binding::UString& name) = 0;
    // Accepted and ignored.
    virtual void setPropertiesToDefault(const binding::Sequence& names, const binding::Any& context) = 0;
    virtual void getPropertyDefaults(const binding::Sequence& names, const binding::Any& context) = 0;
};

binding::InterfaceKey ItemChangeListenerKey();
binding::InterfaceKey ItemChangeBroadcasterKey();
binding::InterfaceKey ItemBookmarksKey();
binding::InterfaceKey GroupRowAccessKey();
binding::InterfaceKey ItemDisplayTextKey();
binding::InterfaceKey PropertyDefaultsKey();

// The interface types, registered by name at load. Their stubs refuse
// missing or mistyped arguments (IllegalArgumentException) and targets
// without the interface (RbSystemException). The event has no wire form:
// the listener's stub refuses every call.
const binding::TypeDescription* XItemChangeListenerType();
const binding::TypeDescription* XItemChangeBroadcasterType();
const binding::TypeDescription* XItemBookmarksType();
const binding::TypeDescription* XGroupRowAccessType();
const binding::TypeDescription* XItemDisplayTextType();
const binding::TypeDescription* XPropertyDefaultsType();

}  // namespace objmodel
