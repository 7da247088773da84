// The rights level of an opened container: a container over the class
// filter (the stored container for time zones) that lets one viewer see,
// insert, change and remove only what its rights handler allows, and adds
// the computed "AccessMode" to what he reads. Every read and write through
// the "Rights" prefix and above passes it, and so does every change the
// level beneath reports to the levels and live queries above.
//
// Each write runs in a TwSendBatch: what its notices give participants is
// handed over once the write has returned, and goes out once it is stored. A write the handler refuses whole is
// noted in the thread's TwWriteRefusals; one it keeps only in part, the
// handler notes itself, with its reason.
//
// The filter owns neither the container beneath nor the handler; both
// outlive it. What it does not filter passes as TwFilterContainer passes it.
#pragma once

#include <cstdint>

#include "core/dataview/TwFilterContainer.h"
#include "core/dataview/TwRightsHandler.h"

class TwRightsFilterContainer final : public TwFilterContainer {
public:
    // Registers on inner, last.
    TwRightsFilterContainer(TwContainer* inner, TwRightsHandler* handler);
    // Unregisters first: once it returns no notice runs in the filter.
    ~TwRightsFilterContainer() override;

    // "AccessMode" gets its computed handle; the rest is resolved beneath.
    void ResolveNameHandles(TwPropertyNameList& names) override;
    // Writes what the handler leaves of values; an update of no object does
    // nothing.
    void UpdateObject(const binding::UString& id, TwObject* object, TwPropertyValueList& values,
                      uint16_t flags) override;
    // Null when the viewer may not insert or the handler refuses the values.
    // Values whose uid names a live object of the container change that
    // object (the container beneath would), so they are checked as its update.
    TwObject* InsertObject(TwPropertyValueList& values) override;
    // Does nothing when the viewer may not remove the object.
    void RemoveObject(const binding::UString& id, TwObject* object) override;
    // The values the viewer may see; with "AccessMode" among the names, every
    // other value asked for (all when it was the only name) and his access
    // mode last.
    void GetValues(TwObject* object, const TwPropertyNameList& names, TwPropertyValueList& out) override;

    // Notices from the container beneath: the handler hears each first, then
    // this level's listeners hear it with the values filtered for the viewer.
    // A change of an item's AccessLevel passes every current value (it can
    // change what is visible) and the new access mode.
    void ObjectChanged(TwObject* object, const TwPropertyValueList& previous,
                       const TwPropertyValueList& changed) override;
    void ObjectInserted(TwObject* object) override;
    void ObjectRemoved(TwObject* object) override;

private:
    TwRightsHandler* handler_;   // not owned
};
