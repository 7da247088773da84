// The container through which a client changes or removes one occurrence of
// a repeated event, named by its occurrence id (OccurrenceId.h). It sits on
// the client filter of an events container and turns the change of one
// occurrence into changes of stored events: the whole series when the first
// occurrence moves or only other values change, otherwise a split into a
// new series (a copy with a new uid) starting at the changed occurrence and
// the old series ending the day before it.
//
// Every write goes through the client filter beneath, so the rights and
// class rules apply to each, and every time given or read is in the view's
// zone (the client filter converts into the item's). A split whose copy the
// rights refuse changes nothing. The changes one update makes are delivered
// to participants together when it ends (TwSendBatch).
//
// Reading through this container yields no values; its ids are occurrence
// ids. It keeps no state; the listeners are the client filter's. What it
// does not change passes as TwFilterContainer passes it.
#pragma once

#include <cstdint>

#include "core/dataview/TwFilterContainer.h"

class TwOccurrenceContainer : public TwFilterContainer {
public:
    // inner (the client filter) is not owned and outlives the container.
    explicit TwOccurrenceContainer(TwContainer* inner);
    ~TwOccurrenceContainer() override;

    // id is an occurrence id, or a plain uid for the whole series (a
    // StartDate given with a plain uid moves the whole series).
    void UpdateObject(const binding::UString& id, TwObject* object, TwPropertyValueList& values,
                      uint16_t flags) override;
    // Removes the whole event an occurrence id names.
    void RemoveObject(const binding::UString& id, TwObject* object) override;
    // Does nothing.
    void GetValues(TwObject* object, const TwPropertyNameList& names, TwPropertyValueList& out) override;
    // The occurrence id of the object's first occurrence, its start in the
    // view's zone.
    bool GetUid(TwObject* object, binding::UString& out) override;
    // Its ids are occurrence ids, so it walks its own objects.
    TwObject* FindLiveObject(const binding::UString& uid) override { return TwContainer::FindLiveObject(uid); }

private:
    // The StartDate and EndDate the client filter shows; false when either
    // is missing.
    bool ReadTimes(TwObject* object, tools::DateTime& start, tools::DateTime& end);
};
