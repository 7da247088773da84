// The base of the rights handlers whose rules hang on one question: is the
// viewer an administrator (IsAdministrator or IsSuperAdministrator on his
// record)? The answer follows the viewer's record: the handler listens to
// the server's users for its whole life: the most derived handler registers
// last in its constructor (Register) and unregisters first in its
// destructor (Unregister), since notices come from other threads.
#pragma once

#include <atomic>

#include "core/dataview/TwRightsHandler.h"
#include "platform/binding/ustring.h"

class TwStoredContainer;

class TwUserRightsHandler : public TwRightsHandler {
public:
    // Unregisters from the users.
    ~TwUserRightsHandler() override;

    // Every notice about a user record reads the flag anew from the
    // viewer's record; without a live record it is false.
    void ObjectChanged(TwObject* object, const TwPropertyValueList& previous,
                       const TwPropertyValueList& changed) override;
    void ObjectInserted(TwObject* object) override;
    void ObjectRemoved(TwObject* object) override;

    bool IsAdministrator() const { return administrator_.load(std::memory_order_acquire); }

protected:
    // resources is the server's stored users; not owned, it outlives the
    // handler. Registers nothing yet.
    TwUserRightsHandler(TwStoredContainer* resources, const binding::UString& viewerUid);
    void Register();
    // Waits for notices running on other threads; a second call does nothing.
    void Unregister();

    TwStoredContainer* GetResources() const { return resources_; }
    const binding::UString& GetViewerUid() const { return viewerUid_; }

private:
    // leaving: a record about to be removed, taken as gone already.
    void Refresh(const TwObject* leaving);

    std::atomic<bool> administrator_{false};
    TwStoredContainer* resources_;  // not owned
    bool registered_ = false;
    const binding::UString viewerUid_;
};
