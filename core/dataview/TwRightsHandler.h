// What one viewer may do with the objects of one container: the handler of
// a rights filter decides which objects he may insert, change and remove,
// which values he sees, and his access mode on each object. It hears the
// container's changes before the filter's own listeners do.
#pragma once

#include <cstdint>

#include "core/dataview/TwContainerListener.h"
#include "core/values/TwPropertyValue.h"

// Bits of an access mode, the value of "AccessMode".
namespace TwAccessMode {
constexpr uint16_t kParticipant = 0x01;   // the calendar's owner takes part, not as the responsible one
constexpr uint16_t kResponsible = 0x02;   // the calendar's owner is the responsible participant
constexpr uint16_t kBusyTimes = 0x10;     // busy times visible
constexpr uint16_t kContents = 0x20;      // contents visible
constexpr uint16_t kMayRemove = 0x100;
constexpr uint16_t kFullView = kBusyTimes | kContents;
constexpr uint16_t kOwnerRights = kMayRemove | kResponsible | kParticipant;
}  // namespace TwAccessMode

class TwRightsHandler : public TwContainerListener {
public:
    // Notices of the container (and, for handlers that follow users, of the
    // server's users); the default hears nothing.
    void ObjectChanged(TwObject* object, const TwPropertyValueList& previous,
                       const TwPropertyValueList& changed) override;
    void ObjectInserted(TwObject* object) override;
    void ObjectRemoved(TwObject* object) override;

    virtual uint16_t GetAccessMode(TwObject* object) = 0;
    // Drops from the values of an update (object given) or an insert (null,
    // flags 1) what the viewer may not write. False refuses the write as a
    // whole, so a viewer without any right on the object does not even
    // change its time stamp (an insert then gives null). A handler that
    // drops part of a change the viewer asked for notes that refusal itself
    // (TwWriteRefusals::Note with its reason): no caller hears of a dropped
    // change as stored.
    [[nodiscard]] virtual bool CheckUpdate(TwObject* object, TwPropertyValueList& values, uint16_t flags) = 0;
    // Replaces the values the viewer may not see by empty ones; names,
    // handles and the count stay.
    virtual void FilterValues(TwObject* object, TwPropertyValueList& values) = 0;
    virtual bool MayInsert() = 0;
    virtual bool MayRemove(TwObject* object) = 0;
};
