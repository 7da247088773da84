/*
 * Presents the values of a list as rows of objects, converting between raw list values and objects
 * through the element class. The constructor settles that class once; when the element type is no
 * object class it stays null, and the source then behaves as empty: no rows, no matches, inserts
 * ignored. Edits go straight to the list, and a listener, when set, is told before a removal,
 * after an insertion, and on both sides of an update.
 */
#include "client/session/TwValueListBrowserSource.h"

#include "core/values/TwObject.h"
#include "core/values/TwObjectClass.h"
#include "core/values/TwPropertyLists.h"
#include "core/values/TwPropertyName.h"
#include "core/values/TwPropertyValue.h"
#include "core/values/TwValueList.h"

TwValueListBrowserSource::TwValueListBrowserSource(TwValueList* list) : list_(list) {
    TwNamedObject* type = list_->GetElementType();
    if (type->GetKind() == TwNamedObject::kKindObjectClass || type->GetKind() == TwNamedObject::kKindGenericObjectClass) {
        class_ = static_cast<TwObjectClass*>(type);
        class_->EnsureInitialized();  // a list may hold a class nobody asked for yet
    }
}

void TwValueListBrowserSource::Tell(uint16_t index, uint16_t count, uint16_t kind) {
    if (listener_ != nullptr) listener_->SourceChanged(index, count, kind);
}

uint16_t TwValueListBrowserSource::GetRowCount() const { return class_ != nullptr ? list_->Count() : 0; }

uint16_t TwValueListBrowserSource::IndexOf(const TwObject* object) const {
    if (class_ == nullptr || object == nullptr) return kNone;
    const void* value = class_->ValueFromObject(object);
    for (uint16_t i = 0; i < list_->Count(); ++i) {
        // Rows match by address, not by content: an equal copy of a row's object is not found.
        if (list_->GetObject(i) == value) return i;
    }
    return kNone;
}

TwObject* TwValueListBrowserSource::GetRow(uint16_t index) const {
    void* value = class_ != nullptr ? list_->GetObject(index) : nullptr;
    return value != nullptr ? class_->ObjectFromValue(value) : nullptr;
}

void TwValueListBrowserSource::InsertRow(const TwObject& data, const TwValueList& names) {
    if (class_ == nullptr) return;
    void* value = list_->InsertDefault(list_->Count());
    if (value == nullptr) return;  // the list is full
    TwPropertyNameList wanted;
    if (names.GetElementType() == wanted.GetElementType()) wanted.Assign(names);
    ResetPropertyValueHandles(wanted);
    // Handles belong to one class, so the names are resolved afresh against the class of data
    // before its values are read.
    ResolvePropertyNameHandles(data.GetClass(), wanted);
    TwPropertyValueList values;
    data.GetPropertyValues(values, &wanted);
    // The data object may be of another class: its values go by name.
    ResetPropertyValueHandles(values);
    ResolvePropertyValueHandles(class_, values);
    class_->ObjectFromValue(value)->SetPropertyValues(values);
    // The new row is the last one: with 3 rows before, Count() is now 4 and index 3 is told.
    Tell(static_cast<uint16_t>(list_->Count() - 1), 1, TwBrowserChange::kInserted);
}

void TwValueListBrowserSource::RemoveRow(uint16_t index) {
    if (index >= GetRowCount()) return;
    Tell(index, 1, TwBrowserChange::kRemoving);
    list_->Remove(index);
}

void TwValueListBrowserSource::UpdateRow(uint16_t index, const TwObject& data) {
    TwObject* row = GetRow(index);
    if (row == nullptr || row->Equals(data)) return;
    Tell(index, 1, TwBrowserChange::kChanging);
    if (!row->AssignMembers(data)) row->AssignByName(data);
    Tell(index, 1, TwBrowserChange::kChanged);
}
