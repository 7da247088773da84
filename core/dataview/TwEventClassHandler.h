// The class rules of events (also for busy ranges, which are events): each
// update of an owner's own item counts up its owner version, the categories
// an item is given join the owner's list of categories, and reads can ask
// for "Participating", "IsOwner" and "IsResponsible".
#pragma once

#include <cstdint>

#include "core/dataview/TwItemClassHandler.h"
#include "platform/binding/ustring.h"

class TwScheduleServer;
class TwStoredContainer;
struct TwResource;

class TwEventClassHandler : public TwItemClassHandler {
public:
    // ownerUid owns the container (for busy ranges: the user their calendar
    // URL names). resources is the server's stored users. Nothing is owned;
    // both outlive the handler.
    TwEventClassHandler(TwScheduleServer* server, TwStoredContainer* resources, const binding::UString& ownerUid);

    void CheckWrite(TwObject* object, TwPropertyValueList& values, uint16_t flags) override;
    void PrepareRead(State& state, TwObject* object, TwPropertyNameList& names) override;
    // "Participating": a participant's ResourceUid is the text of the Owner's
    // ResourceUid; "IsResponsible": that participant has Role 1; "IsOwner":
    // the item is the owner's own (IsOwnItem).
    void CompleteRead(State& state, TwObject* object, TwPropertyValueList& values,
                      const TwPropertyNameList* names) override;
    void ResolveVirtualHandles(TwValueList& list) override;

    const binding::UString& GetOwnerUid() const { return ownerUid_; }

protected:
    // The owner's live record; null when none.
    TwResource* FindOwnerRecord() const;

private:
    // Adds the categories of text (names separated by ',') that the owner's
    // record lacks to it.
    void MergeCategories(const binding::UString& text, uint16_t flags);

    TwScheduleServer* server_;      // not owned
    TwStoredContainer* resources_;  // not owned
    const binding::UString ownerUid_;
};
