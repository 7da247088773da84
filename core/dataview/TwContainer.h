// The container interface that the whole data view works against: a set of
// typed objects of one class, each known by its uid. The stored container
// implements it over storage; the filter levels and query layers implement it
// on top of one another and pass calls down, and listen for changes so that
// a change made at the bottom travels up through every level.
#pragma once

#include <cstdint>
#include <memory>

#include "core/dataview/TwContainerCursor.h"
#include "core/values/TwPropertyName.h"
#include "core/values/TwPropertySetQuery.h"
#include "core/values/TwPropertyValue.h"
#include "platform/binding/ustring.h"

class TwContainerListener;
struct TwTimeSpan;

class TwContainer {
public:
    TwContainer() = default;
    TwContainer(const TwContainer&) = delete;
    TwContainer& operator=(const TwContainer&) = delete;
    virtual ~TwContainer();

    // Entries still at -1 get the handle of their name in the container's
    // class (-1, read as 0xFFFF, for names it lacks). Callers resolve a list
    // before InsertObject or UpdateObject.
    virtual void ResolveValueHandles(TwPropertyValueList& values) = 0;
    // The same for a name list, before GetValues or a query.
    virtual void ResolveNameHandles(TwPropertyNameList& names) = 0;
    virtual void AddListener(TwContainerListener* listener) = 0;
    // Removes every registration of the listener.
    virtual void RemoveListener(TwContainerListener* listener) = 0;
    // Applies resolved values to an object of the container, stores it and
    // tells the listeners. id is the uid (or occurrence id) the client used.
    // values may gain entries (the LastModified stamp).
    virtual void UpdateObject(const binding::UString& id, TwObject* object, TwPropertyValueList& values,
                              uint16_t flags) = 0;
    // A new object made from resolved values, stored and reported; null when
    // the implementation refuses. values may gain entries.
    virtual TwObject* InsertObject(TwPropertyValueList& values) = 0;
    virtual void RemoveObject(const binding::UString& id, TwObject* object) = 0;
    // Appends the object's values for the resolved names, or all of them
    // when names is empty.
    virtual void GetValues(TwObject* object, const TwPropertyNameList& names, TwPropertyValueList& out) = 0;
    // A new cursor over objects of the container; the caller owns it.
    virtual std::unique_ptr<TwContainerCursor> Query(const TwPropertySetQuery& query) = 0;
    // The cursor of Query less objects that cannot meet span: events whose
    // stored times (their own wall clock, TwTimeIndex) all lie outside it.
    // The order is Query's. Levels that show the objects of the level
    // beneath pass it down; by default it is Query.
    virtual std::unique_ptr<TwContainerCursor> QueryTimeSpan(const TwPropertySetQuery& query, const TwTimeSpan& span);
    // The object's identity text: by default its Uid property. False (out
    // untouched) for an object without one.
    virtual bool GetUid(TwObject* object, binding::UString& out);
    // The object of Query whose GetUid is uid and that is not marked
    // removed; null when none. By default a walk over Query's objects;
    // levels that show the objects and uids of the level beneath pass it
    // down, so the stored container answers from its uid index.
    virtual TwObject* FindLiveObject(const binding::UString& uid);
};
