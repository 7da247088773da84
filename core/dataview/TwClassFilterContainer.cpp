/*
 * Wraps the handler's rules around the container beneath. A write goes through CheckWrite, loses
 * its computed entries and then moves down; a read goes down between PrepareRead and CompleteRead,
 * which share one State made for that call. Changes reported from beneath get the same completion
 * on their way up to this filter's own listeners.
 */
#include "core/dataview/TwClassFilterContainer.h"

#include "core/dataview/TwVirtualProperties.h"

namespace {

// Walks from the end, because Remove shifts the later entries: going forward, the second of two
// adjacent computed values would be skipped.
void DropComputedValues(TwPropertyValueList& values) {
    for (uint16_t i = values.Count(); i > 0; --i) {
        if (TwVirtualProperty::IsVirtual(values.At(i - 1)->handle)) values.Remove(static_cast<uint16_t>(i - 1));
    }
}

}  // namespace

TwClassFilterContainer::TwClassFilterContainer(TwContainer* inner, TwItemClassHandler* handler)
    : TwFilterContainer(inner), handler_(handler) {
    // A notice may arrive as soon as this is done, and ObjectChanged uses handler_, so the member
    // has to be set before.
    Register();
}

TwClassFilterContainer::~TwClassFilterContainer() { Unregister(); }

void TwClassFilterContainer::ResolveValueHandles(TwPropertyValueList& values) {
    // The container beneath fills in just the entries still at -1, so a name the handler has
    // claimed keeps its computed handle.
    handler_->ResolveVirtualHandles(values);
    Inner()->ResolveValueHandles(values);
}

void TwClassFilterContainer::ResolveNameHandles(TwPropertyNameList& names) {
    handler_->ResolveVirtualHandles(names);
    Inner()->ResolveNameHandles(names);
}

void TwClassFilterContainer::UpdateObject(const binding::UString& id, TwObject* object, TwPropertyValueList& values,
                                          uint16_t flags) {
    // The handler reads a null object as an insert.
    if (object == nullptr) return;
    handler_->CheckWrite(object, values, flags);
    DropComputedValues(values);
    Inner()->UpdateObject(id, object, values, flags);
}

TwObject* TwClassFilterContainer::InsertObject(TwPropertyValueList& values) {
    constexpr uint16_t kInsertFlags = 1;
    handler_->CheckWrite(nullptr, values, kInsertFlags);
    DropComputedValues(values);
    return Inner()->InsertObject(values);
}

void TwClassFilterContainer::GetValues(TwObject* object, const TwPropertyNameList& names, TwPropertyValueList& out) {
    TwItemClassHandler::State state = handler_->CreateState();
    TwPropertyNameList asked(names);
    handler_->PrepareRead(state, object, asked);
    // Only what this read adds is completed.
    TwPropertyValueList read;
    // An empty out is filled directly. Otherwise completion would also touch the caller's earlier
    // entries and could, for instance, shift their times into the view's zone twice. With 3
    // entries in out and 5 read, the 5 are completed apart and out ends with 8.
    TwPropertyValueList& values = out.Count() == 0 ? out : read;
    Inner()->GetValues(object, asked, values);
    handler_->CompleteRead(state, object, values, &asked);
    if (&values == &read) {
        for (uint16_t i = 0; i < read.Count(); ++i) out.Append(*read.At(i));
    }
}

void TwClassFilterContainer::ObjectChanged(TwObject* object, const TwPropertyValueList& previous,
                                           const TwPropertyValueList& changed) {
    if (OwnListeners().Count() == 0) return;
    TwPropertyValueList completed(changed);
    TwItemClassHandler::State state = handler_->CreateState();
    handler_->CompleteRead(state, object, completed, nullptr);
    OwnListeners().NotifyChanged(object, previous, completed);
}
