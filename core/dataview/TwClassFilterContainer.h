// A class level of an opened container: a container that applies its
// handler's class rules to every write and adds the handler's computed
// values to reads. Two levels are built from it: the class filter right
// over the stored container, and the client filter over the rights filter.
//
// Computed values (handles 400 to 404) are dropped from every write before
// it goes beneath: they name no stored property.
//
// The filter owns neither the container beneath nor the handler; both
// outlive it.
#pragma once

#include <cstdint>
#include <memory>

#include "core/dataview/TwContainer.h"
#include "core/dataview/TwContainerListener.h"
#include "core/dataview/TwItemClassHandler.h"
#include "core/dataview/TwListenerList.h"

class TwClassFilterContainer : public TwContainerListener, public TwContainer {
public:
    // Registers on inner at once.
    TwClassFilterContainer(TwContainer* inner, TwItemClassHandler* handler);
    // Unregisters first: once it returns no notice runs in the filter.
    ~TwClassFilterContainer() override;

    // The handler's computed names first, then the container beneath.
    void ResolveValueHandles(TwPropertyValueList& values) override;
    void ResolveNameHandles(TwPropertyNameList& names) override;
    void AddListener(TwContainerListener* listener) override;
    void RemoveListener(TwContainerListener* listener) override;
    // An update of no object does nothing.
    void UpdateObject(const binding::UString& id, TwObject* object, TwPropertyValueList& values,
                      uint16_t flags) override;
    TwObject* InsertObject(TwPropertyValueList& values) override;
    void RemoveObject(const binding::UString& id, TwObject* object) override;
    // The computed names are taken out before the read beneath (so names
    // that are all computed read every stored value) and their values are
    // appended after it.
    void GetValues(TwObject* object, const TwPropertyNameList& names, TwPropertyValueList& out) override;
    std::unique_ptr<TwContainerCursor> Query(const TwPropertySetQuery& query) override;
    std::unique_ptr<TwContainerCursor> QueryTimeSpan(const TwPropertySetQuery& query, const TwTimeSpan& span) override;

    // A change passes up with every computed value of the handler appended
    // to the changed values; the previous values pass as they are.
    void ObjectChanged(TwObject* object, const TwPropertyValueList& previous,
                       const TwPropertyValueList& changed) override;
    void ObjectInserted(TwObject* object) override;
    void ObjectRemoved(TwObject* object) override;

private:
    TwListenerList listeners_;
    TwItemClassHandler* handler_;  // not owned
    TwContainer* inner_;           // not owned
};
