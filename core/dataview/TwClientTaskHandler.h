// The client filter's rules for tasks (and, through TwClientEventHandler,
// events): the times of an item are stored in the item's own zone and read
// in the view's zone (but those of an all-day event, which are dates and the
// same in every zone), every write names the zone its times refer to, and a
// new item gets its owner, as organiser, and the owner's default access
// level. An Owner that names nobody counts as none: an item imported
// without an organiser belongs to the calendar it goes into.
#pragma once

#include <cstdint>

#include "core/dataview/TwItemClassHandler.h"
#include "platform/binding/ustring.h"

class TwContainer;
class TwScheduleServer;
class TwStoredContainer;
struct TwResource;
struct TwTimeZone;

class TwClientTaskHandler : public TwItemClassHandler {
public:
    // timeZones is the server's stored zones; rightsFilter the level
    // beneath (kept, not read). The owner's record is found through server,
    // when one is given. Nothing is owned; all outlive the handler.
    TwClientTaskHandler(TwScheduleServer* server, TwContainer* rightsFilter, TwStoredContainer* timeZones,
                        const binding::UString& ownerUid);

    // Times of the values go from the view's zone into the item's zone (the
    // one the values name, else the stored item's); a date that is no
    // calendar date becomes 1970-01-01 00:00. Without a view zone times are
    // taken as they are.
    void CheckWrite(TwObject* object, TwPropertyValueList& values, uint16_t flags) override;
    void PrepareRead(State& state, TwObject* object, TwPropertyNameList& names) override;
    // Times read go from the item's zone (UTC when it names none that is
    // stored) into the view's; without a view zone they stay.
    void CompleteRead(State& state, TwObject* object, TwPropertyValueList& values,
                      const TwPropertyNameList* names) override;

    const binding::UString& GetOwnerUid() const { return ownerUid_; }
    TwContainer* GetRightsFilter() const { return rightsFilter_; }

protected:
    // The owner's live record; null when none.
    TwResource* FindOwnerRecord() const;
    // Whether the item's times are dates, kept on the same wall clock in
    // every zone: those of object (null for an insert) once the written
    // values (null for a read) are applied.
    virtual bool HoldsDates(const TwObject* object, const TwPropertyValueList* written) const;

private:
    // The stored zone of that uid; null when none.
    const TwTimeZone* FindZone(const binding::UString& uid) const;

    TwStoredContainer* timeZones_;  // not owned
    const binding::UString ownerUid_;
    TwContainer* rightsFilter_;     // not owned
    TwScheduleServer* server_;      // not owned
    TwStoredContainer* resources_;  // not owned; null without server
};
