/*
 * Turns one change of a server container into an update list with a single record and hands it to
 * the view's updateContainer. The insert and update writers first collect values from an object,
 * while the resource writers wrap a whole list as one property value. Every path ends in Send,
 * which keeps no state between calls.
 */
#include "client/session/TwContainerUpdates.h"

#include "core/items/TwTimeModifier.h"
#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwObjectClass.h"
#include "core/values/TwPropertyLists.h"
#include "core/values/TwPropertyName.h"
#include "core/values/TwPropertySetUpdate.h"
#include "core/values/TwPropertyValue.h"
#include "core/values/TwSequenceType.h"
#include "core/values/TwStructClass.h"
#include "core/values/TwValueHolder.h"

using binding::UString;

namespace {


// object's values: every property, or the named ones; either way last
// first, as GetPropertyValues lists them.
void ObjectValues(const TwObject& object, std::initializer_list<const char16_t*> names, TwPropertyValueList& out) {
    if (names.size() == 0) {
        object.GetPropertyValues(out);
        return;
    }
    TwPropertyNameList list;
    for (const char16_t* name : names) {
        // A null name ends the list early, and names after it are not read.
        if (name == nullptr) break;
        list.Append()->PropertyName = UString(name);
    }
    // The entries so far hold only text; their handles must be resolved against this object's
    // class before the list selects values.
    ResolvePropertyNameHandles(object.GetClass(), list);
    object.GetPropertyValues(out, &list);
}

void Send(LocalDataView& view, const UString& path, const UString& uid, uint16_t type, const UString& objectUid,
          const TwPropertyValueList& values) {
    TwPropertySetUpdateList changes;
    TwPropertySetUpdate* change = changes.Append();
    change->Type = type;
    change->Uid = objectUid;
    change->Values = values;
    view.updateContainer(path, uid, changes);
}

// One value of a list type, sent as a change of the resource.
void SendResourceList(LocalDataView& view, const char16_t* name, const TwValueList& list, TwNamedObject* element,
                      const UString& resourceUid) {
    TwValueHolder holder;
    // Only a list with the expected element type goes into the holder. With another type the
    // change is still sent, the property then carrying the holder as it was made.
    if (list.GetElementType() == element) holder.SetValue(&list, GetSequenceType(element));
    TwPropertyValueList values;
    AppendPropertyValue(values, UString(name), holder);
    Send(view, UString(kResourcesContainerPath), UString(), TwPropertySetUpdate::kUpdate, resourceUid, values);
}

}  // namespace

void RemoveContainerItem(LocalDataView& view, const UString& path, const UString& uid, const UString& objectUid) {
    // A removal needs only the object's uid, so its value list is empty.
    Send(view, path, uid, TwPropertySetUpdate::kRemove, objectUid, TwPropertyValueList());
}

void InsertContainerItem(LocalDataView& view, const UString& path, const UString& uid, const TwObject& object,
                         std::initializer_list<const char16_t*> names) {
    TwPropertyValueList values;
    ObjectValues(object, names, values);
    // An insert addresses no existing object, hence the empty object uid.
    Send(view, path, uid, TwPropertySetUpdate::kInsert, UString(), values);
}

void UpdateContainerItem(LocalDataView& view, const UString& path, const UString& uid, const UString& objectUid,
                         const TwObject& object, std::initializer_list<const char16_t*> names) {
    TwPropertyValueList values;
    ObjectValues(object, names, values);
    // With no names given, every value of the object is sent; pass names to leave the other
    // properties of the stored object alone.
    Send(view, path, uid, TwPropertySetUpdate::kUpdate, objectUid, values);
}

void SetResourceDesignates(LocalDataView& view, const TwValueList& designates, const UString& resourceUid) {
    SendResourceList(view, u"Designates", designates, GetUStringType(), resourceUid);
}

void SetResourceTimeModifiers(LocalDataView& view, const TwValueList& modifiers, const UString& resourceUid) {
    SendResourceList(view, u"TimeModifiers", modifiers, GetTwTimeModifierClass(), resourceUid);
}

void SetResourceCategories(LocalDataView& view, const TwValueList& categories, const UString& resourceUid) {
    SendResourceList(view, u"Categories", categories, GetUStringType(), resourceUid);
}
