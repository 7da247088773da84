/*
 * Copies and hands out the set an entry holds; a copy gets its own clone, so edits to one entry do
 * not reach the other.
 */
#include "client/dialogs/TwOptionSetEntry.h"

#include "client/options/TwNamedOptions.h"

void TwOptionSetEntry::Assign(const TwOptionSetEntry& other) {
    set_ = other.set_ ? other.set_->Clone() : TwObject::Ptr();
    localAtLoad = other.localAtLoad;
    local = other.local;
    state = other.state;
    readOnly = other.readOnly;
}

TwNamedOptions* TwOptionSetEntry::GetSet() const {
    // Option sets are TwNamedOptions subclasses only.
    return static_cast<TwNamedOptions*>(set_.get());
}
