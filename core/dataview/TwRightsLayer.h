// The general live query: the objects of one container level that satisfy
// a query's filter, with the requested values, and afterwards every change
// to that result as the level reports it. The layer reads the level it is
// given (the rights filter, or the client filter above it); what a viewer
// may see is that level's concern, not the layer's.
//
// Only the properties the terms name are read to test an object, and an
// object outside the result is tested again only when a change touches one
// of them. A one-shot query's rows are built only once its result is known
// to fit in the one list it answers with.
#pragma once

#include <cstdint>
#include <unordered_set>

#include "core/dataview/TwContainer.h"
#include "core/dataview/TwContainerLayer.h"
#include "core/dataview/TwContainerListener.h"
#include "core/values/TwPropertyName.h"
#include "core/values/TwPropertySetQuery.h"
#include "platform/binding/ustring.h"

class TwRightsLayer : public TwContainerLayer, public TwContainerListener {
public:
    // Registers with inner at once, so even a one-shot query keeps its result
    // true while it runs. inner is not owned and must outlive the layer; the
    // terms' handles and the requested names are resolved against it already.
    // An empty name list asks for every value.
    TwRightsLayer(TwContainer* inner, const TwPropertyNameList& requestedNames, const TwPropertySetQuery& query);
    // Unregisters first: once it returns no notice runs in the layer.
    ~TwRightsLayer() override;

    void Run(TwPropertySetUpdateList& updates) override;

    void ObjectChanged(TwObject* object, const TwPropertyValueList& previous,
                       const TwPropertyValueList& changed) override;
    void ObjectInserted(TwObject* object) override;
    void ObjectRemoved(TwObject* object) override;
    // A live query whose lists go through a delivery hears later.
    bool HearsLater() const override { return HasDelivery(); }

protected:
    // For a derived layer, which calls Register last in its own constructor:
    // notices may come from other threads once it is registered.
    struct RegisterLater {};
    TwRightsLayer(RegisterLater, TwContainer* inner, const TwPropertyNameList& requestedNames,
                  const TwPropertySetQuery& query);
    void Register();
    // Stops the notices; a derived layer calls it first in its destructor,
    // so that none runs while the layer is taken apart. Waits for notices
    // running on other threads.
    void Unregister();
    // Empties the result, then reports it afresh: UpdateReset, every matching
    // object again, UpdateComplete.
    void Rebuild();

private:
    // Both with lock_ held.
    void RunLocked(TwPropertySetUpdateList& updates);
    // Appends {uid, UpdateAdded, requested values} to list.
    void AppendAddedLocked(TwPropertySetUpdateList& list, TwObject* object, const binding::UString& uid);

    TwContainer* inner_;  // not owned
    const TwPropertySetQuery query_;
    TwPropertyNameList filterNames_;            // one entry per handle the terms use
    const TwPropertyNameList requestedNames_;
    // A set, not a value list: a result may hold more than 65,535 objects.
    std::unordered_set<binding::UString, binding::UStringHash> resultUids_;  // guarded by lock_
};
