#include "core/dataview/TwClassFilterContainer.h"

#include "core/dataview/TwVirtualProperties.h"

namespace {

void DropComputedValues(TwPropertyValueList& values) {
    for (uint16_t i = values.Count(); i > 0; --i) {
        if (TwVirtualProperty::IsVirtual(values.At(i - 1)->handle)) values.Remove(static_cast<uint16_t>(i - 1));
    }
}

}  // namespace

TwClassFilterContainer::TwClassFilterContainer(TwContainer* inner, TwItemClassHandler* handler)
    : handler_(handler), inner_(inner) {
    if (inner_ != nullptr) inner_->AddListener(this);
}

TwClassFilterContainer::~TwClassFilterContainer() {
    if (inner_ != nullptr) inner_->RemoveListener(this);
}

void TwClassFilterContainer::ResolveValueHandles(TwPropertyValueList& values) {
    handler_->ResolveVirtualHandles(values);
    inner_->ResolveValueHandles(values);
}

void TwClassFilterContainer::ResolveNameHandles(TwPropertyNameList& names) {
    handler_->ResolveVirtualHandles(names);
    inner_->ResolveNameHandles(names);
}

void TwClassFilterContainer::AddListener(TwContainerListener* listener) { listeners_.Add(listener); }

void TwClassFilterContainer::RemoveListener(TwContainerListener* listener) { listeners_.Remove(listener); }

void TwClassFilterContainer::UpdateObject(const binding::UString& id, TwObject* object, TwPropertyValueList& values,
                                          uint16_t flags) {
    // The handler reads a null object as an insert.
    if (object == nullptr) return;
    handler_->CheckWrite(object, values, flags);
    DropComputedValues(values);
    inner_->UpdateObject(id, object, values, flags);
}

TwObject* TwClassFilterContainer::InsertObject(TwPropertyValueList& values) {
    constexpr uint16_t kInsertFlags = 1;
    handler_->CheckWrite(nullptr, values, kInsertFlags);
    DropComputedValues(values);
    return inner_->InsertObject(values);
}

void TwClassFilterContainer::RemoveObject(const binding::UString& id, TwObject* object) {
    inner_->RemoveObject(id, object);
}

void TwClassFilterContainer::GetValues(TwObject* object, const TwPropertyNameList& names, TwPropertyValueList& out) {
    TwItemClassHandler::State state = handler_->CreateState();
    TwPropertyNameList asked(names);
    handler_->PrepareRead(state, object, asked);
    // Only what this read adds is completed.
    TwPropertyValueList read;
    TwPropertyValueList& values = out.Count() == 0 ? out : read;
    inner_->GetValues(object, asked, values);
    handler_->CompleteRead(state, object, values, &asked);
    if (&values == &read) {
        for (uint16_t i = 0; i < read.Count(); ++i) out.Append(*read.At(i));
    }
}

std::unique_ptr<TwContainerCursor> TwClassFilterContainer::Query(const TwPropertySetQuery& query) {
    return inner_->Query(query);
}

std::unique_ptr<TwContainerCursor> TwClassFilterContainer::QueryTimeSpan(const TwPropertySetQuery& query, const TwTimeSpan& span) {
    return inner_->QueryTimeSpan(query, span);
}

void TwClassFilterContainer::ObjectChanged(TwObject* object, const TwPropertyValueList& previous,
                                           const TwPropertyValueList& changed) {
    if (listeners_.Count() == 0) return;
    TwPropertyValueList completed(changed);
    TwItemClassHandler::State state = handler_->CreateState();
    handler_->CompleteRead(state, object, completed, nullptr);
    listeners_.NotifyChanged(object, previous, completed);
}

void TwClassFilterContainer::ObjectInserted(TwObject* object) { listeners_.NotifyInserted(object); }

void TwClassFilterContainer::ObjectRemoved(TwObject* object) { listeners_.NotifyRemoved(object); }
