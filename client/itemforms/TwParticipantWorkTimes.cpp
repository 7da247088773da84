/*
 * Holds copies of the work-time modifiers of one user record and renews them as a live query
 * reports changes. Opening resolves the calendar URL to a uid and a data view, then queries the
 * resources container with the uid as filter. The listener hears each event of the current query
 * once the copies are up to date.
 */
#include "client/itemforms/TwParticipantWorkTimes.h"

#include <utility>

#include "client/itemforms/FindParticipantUserUid.h"
#include "core/items/TwResource.h"
#include "core/values/ItemPropertyNames.h"
#include "core/values/TwValueHolder.h"
#include "platform/binding/exceptions.h"
#include "platform/tools/diagnostics.h"

namespace {

constexpr const char16_t* kResources = item_names::kResourcesContainer;
constexpr const char16_t* kNames[] = {item_names::kUid, u"TimeModifiers", nullptr};
constexpr uint16_t kEqual = 2;

}  // namespace

TwParticipantWorkTimes::~TwParticipantWorkTimes() {
    Close();
}

void TwParticipantWorkTimes::Open(const binding::UString& calendarUrl) {
    Close();
    binding::UString uid;
    TwClientDataView::DataViewRef dataView;
    // The old query and its modifiers are already gone here, so a failed lookup leaves the object
    // empty.
    if (!FindParticipantUserUid(calendarUrl, uid, dataView)) return;
    try {
        binding::Reference<TwClientDataView> query = tools::Make<TwClientDataView>(
            dataView, binding::UString(kResources), binding::UString(), GetTwResourceClass(), kNames);
        TwValueHolder value;
        InsertUString(value, uid);
        query->AddFilter(item_names::kUid, kEqual, value);
        // Set before Refresh, since OnChange ignores events from a view that is not yet query_.
        query->SetListener(this);
        query_ = query.get();
        query->Refresh(false);
    } catch (const binding::Exception& e) {
        tools::Diagnose(tools::DiagnosticLevel::kInfo, "busy view",
                        "a participant's work time cannot be read: " + binding::Narrow(e.Message()));
        if (query_ != nullptr) {
            query_->SetListener(nullptr);
            try {
                std::exchange(query_, nullptr)->Close();
            } catch (const binding::Exception&) {
                // Nothing was opened.
            }
        }
    }
}

void TwParticipantWorkTimes::Close() {
    TwClientDataView* query = query_;
    if (query == nullptr) return;
    // On closing the listener is told first, while the modifiers can still be read.
    listener_->OnBusyDataChanged(query, nullptr, TwClientDataView::kResetting);
    modifiers_.clear();
    query_ = nullptr;
    query->SetListener(nullptr);
    try {
        query->Close();
    } catch (const binding::Exception&) {
        // The query went with its connection.
    }
}

void TwParticipantWorkTimes::OnChange(TwClientDataView* view, TwObject* item, uint32_t kind) {
    if (view != query_) return;
    // The list is rebuilt from the whole record instead of being merged, so repeated events add no
    // duplicates. A record with modifiers of types 1, 2 and 1 leaves two entries.
    if (const auto* user = dynamic_cast<const TwResource*>(item);
        user != nullptr && (kind == TwClientDataView::kInserted || kind == TwClientDataView::kChanged)) {
        modifiers_.clear();
        for (uint16_t i = 0; i < user->TimeModifiers.Count(); ++i) {
            const TwTimeModifier& modifier = *user->TimeModifiers.At(i);
            if (modifier.Type == kWorkTime) modifiers_.push_back(modifier);
        }
    } else if (kind == TwClientDataView::kRemoving) {
        // The filter admits one uid, so a removal empties the list without a look at the item.
        modifiers_.clear();
    }
    listener_->OnBusyDataChanged(view, item, kind);
}
