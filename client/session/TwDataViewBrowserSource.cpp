/*
 * Presents the items of a client data view as browser rows and turns row edits into server writes.
 * Reads go straight to the view, so no row is cached here and an index holds only until the view
 * changes. Insert, update and remove each build a fresh writer from the view's current server and
 * container. The way back is DataViewChanged, which translates the view's item pointers into row
 * indexes for the browser's listener.
 */
#include "client/session/TwDataViewBrowserSource.h"

#include "client/session/TwCantConnectException.h"
#include "client/session/TwClientDataView.h"
#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwObject.h"
#include "core/values/TwObjectClass.h"
#include "core/values/TwPropertyDescriptor.h"
#include "core/values/TwPropertyLists.h"
#include "core/values/TwPropertySetUpdate.h"
#include "core/values/TwValueHolder.h"

namespace {

constexpr const char16_t* kAccessModeProperty = u"AccessMode";
constexpr const char16_t* kCompletionDate = u"CompletionDate";
constexpr const char16_t* kCompletionPercentage = u"CompletionPercentage";
constexpr uint16_t kRemoveRight = 0x100;
constexpr uint16_t kEditBits = 0x3;
constexpr uint16_t kEditAll = 3;
constexpr uint16_t kEditCompletion = 2;

}  // namespace

TwDataViewBrowserSource::TwDataViewBrowserSource(TwClientDataView* view) : view_(view) {
    view_->SetListener(this);
    // The handle is looked up once. Without an item class it stays kNone, ReadAccessMode then
    // fails for every row, and no row can be removed or edited.
    if (TwObjectClass* cls = view_->GetItemClass()) accessModeHandle_ = cls->FindProperty(kAccessModeProperty);
}

TwDataViewBrowserSource::~TwDataViewBrowserSource() {
    // Another source may have become the view's listener since; clearing it unconditionally would
    // cut that one off.
    if (view_->GetListener() == this) view_->SetListener(nullptr);
}

uint16_t TwDataViewBrowserSource::GetRowCount() const { return view_->GetItemCount(); }

uint16_t TwDataViewBrowserSource::IndexOf(const TwObject* object) const {
    // From the end: a new item is mostly the last one.
    for (uint16_t i = view_->GetItemCount(); i > 0; --i) {
        // The counter runs one above the index so that the unsigned loop can end at 0: with 3
        // items it tries 2, 1, 0.
        if (view_->GetItem(static_cast<uint16_t>(i - 1)) == object) return static_cast<uint16_t>(i - 1);
    }
    return kNone;
}

TwObject* TwDataViewBrowserSource::GetRow(uint16_t index) const { return view_->GetItem(index); }

TwObjectClass* TwDataViewBrowserSource::GetRowClass() const { return view_->GetItemClass(); }

bool TwDataViewBrowserSource::ReadAccessMode(uint16_t index, uint16_t& mode) const {
    const TwObject* row = GetRow(index);
    if (accessModeHandle_ == kNone || row == nullptr) return false;
    TwValueHolder value;
    if (!row->GetPropertyValue(accessModeHandle_, value)) return false;
    // A mode already held as 16-bit is taken directly; a value of another type gets one conversion
    // before the read counts as failed.
    if (ExtractUInt16(value, mode)) return true;
    TwValueHolder converted;
    GetUInt16Type()->Convert(converted, value);
    return ExtractUInt16(converted, mode);
}

bool TwDataViewBrowserSource::CanRemoveRow(uint16_t index) const {
    uint16_t mode = 0;
    return ReadAccessMode(index, mode) && (mode & kRemoveRight) != 0;
}

bool TwDataViewBrowserSource::IsCellEditable(uint16_t handle, uint16_t index) const {
    uint16_t mode = 0;
    if (handle == kNone || !ReadAccessMode(index, mode)) return false;
    // A mode of 0x102 gives 2 here, so only the completion cells are editable; 0 and 1 fall to the
    // default and allow none.
    switch (mode & kEditBits) {
        case kEditAll:
            return true;
        case kEditCompletion: {
            const TwPropertyDescriptor* property = GetRowClass()->GetPropertyDescriptor(handle);
            return property != nullptr &&
                   (property->GetName() == kCompletionDate || property->GetName() == kCompletionPercentage);
        }
        default:
            return false;
    }
}

EventWriter TwDataViewBrowserSource::Writer() const {
    const TwClientDataView::DataViewRef& server = view_->GetDataView();
    // The view may have no server; raising here stops all three row writes before anything is
    // sent.
    if (!server) throw TwCantConnectException(binding::UString(u"the list has no server view"));
    return EventWriter(*server, view_->GetContainerPath(), view_->GetContainerUid());
}

void TwDataViewBrowserSource::InsertRow(const TwObject& data, const TwValueList& names) {
    TwPropertyNameList wanted;
    if (names.GetElementType() == wanted.GetElementType()) wanted.Assign(names);
    // Handles that came with the names may belong to another class, so they are cleared and looked
    // up again by name in data's class.
    ResetPropertyValueHandles(wanted);
    ResolvePropertyNameHandles(data.GetClass(), wanted);
    TwPropertyValueList values;
    data.GetPropertyValues(values, &wanted);
    Writer().Insert(values);
}

void TwDataViewBrowserSource::UpdateRow(uint16_t index, const TwObject& data) {
    const TwObject* row = GetRow(index);
    if (row == nullptr) return;
    // The changes are tried on a clone. The visible row must stay as it is until the server's
    // change record arrives.
    TwObject::Ptr copy = row->Clone();
    TwPropertyValueList values;
    data.GetPropertyValues(values);
    ResetPropertyValueHandles(values);
    ResolvePropertyValueHandles(copy->GetClass(), values);
    TwPropertyValueList changed;
    // Setting the values on the clone also collects those that really differ: if one of three
    // differs, only that one is sent.
    copy->SetPropertyValues(values, &changed);
    if (changed.Count() > 0) Writer().Update(view_->GetKey(index), changed);
}

void TwDataViewBrowserSource::RemoveRow(uint16_t index) {
    if (index >= GetRowCount()) return;
    Writer().Remove(view_->GetKey(index));
}

void TwDataViewBrowserSource::DataViewChanged(TwClientDataView* /*view*/, TwObject* item, uint32_t kind) {
    if (listener_ == nullptr) return;
    if (item == nullptr) {
        // A null item concerns the whole view, so the listener gets the empty range 0, 0 and must
        // go by the kind.
        listener_->SourceChanged(0, 0, static_cast<uint16_t>(kind));
        return;
    }
    const uint16_t index = IndexOf(item);
    // A change of an item that is not among the rows is not passed on.
    if (index != kNone) listener_->SourceChanged(index, 1, static_cast<uint16_t>(kind));
}
