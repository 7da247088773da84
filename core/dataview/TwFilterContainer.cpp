/*
 * Passes container calls down to inner_ and notices up to the level's own listeners. The mode
 * fixed at construction decides where listeners live: with kOwn they go into listeners_ and hear
 * nothing until Register has put this level on inner_; with kBeneath they go straight to inner_
 * and Register does nothing.
 */
#include "core/dataview/TwFilterContainer.h"

TwFilterContainer::TwFilterContainer(TwContainer* inner, Listeners listeners) : inner_(inner), where_(listeners) {}

// The derived parts are gone by now, so a level that overrides notices has to unregister in its
// own destructor; this call then finds nothing to do.
TwFilterContainer::~TwFilterContainer() { Unregister(); }

void TwFilterContainer::Register() {
    // Only here may inner_ be null; the forwarding calls use it unchecked.
    if (registered_ || inner_ == nullptr || where_ != Listeners::kOwn) return;
    registered_ = true;
    inner_->AddListener(this);
}

void TwFilterContainer::Unregister() {
    // The flag is set only with a non-null inner_, so the call below needs no check.
    if (!registered_) return;
    registered_ = false;
    inner_->RemoveListener(this);
}

void TwFilterContainer::ResolveValueHandles(TwPropertyValueList& values) { inner_->ResolveValueHandles(values); }

void TwFilterContainer::ResolveNameHandles(TwPropertyNameList& names) { inner_->ResolveNameHandles(names); }

void TwFilterContainer::AddListener(TwContainerListener* listener) {
    if (where_ == Listeners::kBeneath) {
        inner_->AddListener(listener);
    } else {
        listeners_.Add(listener);
    }
}

void TwFilterContainer::RemoveListener(TwContainerListener* listener) {
    // The mode never changes, so a listener is looked for where AddListener put it.
    if (where_ == Listeners::kBeneath) {
        inner_->RemoveListener(listener);
    } else {
        listeners_.Remove(listener);
    }
}

void TwFilterContainer::UpdateObject(const binding::UString& id, TwObject* object, TwPropertyValueList& values,
                                     uint16_t flags) {
    inner_->UpdateObject(id, object, values, flags);
}

TwObject* TwFilterContainer::InsertObject(TwPropertyValueList& values) { return inner_->InsertObject(values); }

void TwFilterContainer::RemoveObject(const binding::UString& id, TwObject* object) { inner_->RemoveObject(id, object); }

void TwFilterContainer::GetValues(TwObject* object, const TwPropertyNameList& names, TwPropertyValueList& out) {
    inner_->GetValues(object, names, out);
}

std::unique_ptr<TwContainerCursor> TwFilterContainer::Query(const TwPropertySetQuery& query) {
    return inner_->Query(query);
}

std::unique_ptr<TwContainerCursor> TwFilterContainer::QueryTimeSpan(const TwPropertySetQuery& query,
                                                                    const TwTimeSpan& span) {
    return inner_->QueryTimeSpan(query, span);
}

TwObject* TwFilterContainer::FindLiveObject(const binding::UString& uid) { return inner_->FindLiveObject(uid); }

void TwFilterContainer::ObjectChanged(TwObject* object, const TwPropertyValueList& previous,
                                      const TwPropertyValueList& changed) {
    // Reached from inner_ only after Register, hence only with kOwn.
    listeners_.NotifyChanged(object, previous, changed);
}

void TwFilterContainer::ObjectInserted(TwObject* object) { listeners_.NotifyInserted(object); }

void TwFilterContainer::ObjectRemoved(TwObject* object) { listeners_.NotifyRemoved(object); }
