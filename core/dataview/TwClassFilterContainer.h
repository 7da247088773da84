// A class level of an opened container: a container that applies its
// handler's class rules to every write and adds the handler's computed
// values to reads. Two levels are built from it: the class filter right
// over the stored container, and the client filter over the rights filter.
//
// Computed values (handles 400 to 404) are dropped from every write before
// it goes beneath: they name no stored property.
//
// The filter owns neither the container beneath nor the handler; both
// outlive it. What it does not filter passes as TwFilterContainer passes it.
#pragma once

#include <cstdint>

#include "core/dataview/TwFilterContainer.h"
#include "core/dataview/TwItemClassHandler.h"

class TwClassFilterContainer final : public TwFilterContainer {
public:
    // Registers on inner, last.
    TwClassFilterContainer(TwContainer* inner, TwItemClassHandler* handler);
    // Unregisters first: once it returns no notice runs in the filter.
    ~TwClassFilterContainer() override;

    // The handler's computed names first, then the container beneath.
    void ResolveValueHandles(TwPropertyValueList& values) override;
    void ResolveNameHandles(TwPropertyNameList& names) override;
    // An update of no object does nothing.
    void UpdateObject(const binding::UString& id, TwObject* object, TwPropertyValueList& values,
                      uint16_t flags) override;
    TwObject* InsertObject(TwPropertyValueList& values) override;
    // The computed names are taken out before the read beneath (so names
    // that are all computed read every stored value) and their values are
    // appended after it.
    void GetValues(TwObject* object, const TwPropertyNameList& names, TwPropertyValueList& out) override;

    // A change passes up with every computed value of the handler appended
    // to the changed values; the previous values pass as they are.
    void ObjectChanged(TwObject* object, const TwPropertyValueList& previous,
                       const TwPropertyValueList& changed) override;

private:
    TwItemClassHandler* handler_;  // not owned
};
