// The rules of one stored class beyond its schema, as a class filter level
// applies them: what a write must change or may not carry, and which
// computed values a read adds. A client handler (a class filter over the
// rights filter) converts times between the view's zone and the item's.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/values/TwPropertyName.h"
#include "core/values/TwPropertyValue.h"

class TwObject;
class TwValueList;
struct TwTimeZone;

class TwItemClassHandler {
public:
    // Which computed values one read was asked for.
    struct State {
        bool participating = true;
        bool isOwner = true;
        bool isResponsible = true;
        bool calendarUrl = true;
    };

    TwItemClassHandler() = default;
    TwItemClassHandler(const TwItemClassHandler&) = delete;
    TwItemClassHandler& operator=(const TwItemClassHandler&) = delete;
    virtual ~TwItemClassHandler();

    // Every computed value asked for, as for a change notice.
    virtual State CreateState() const { return State(); }
    // Adjusts the values of an update (object given) or an insert (null,
    // flags 1) in place.
    virtual void CheckWrite(TwObject* object, TwPropertyValueList& values, uint16_t flags) = 0;
    // Takes the names of the values the handler computes out of names and
    // notes them in state.
    virtual void PrepareRead(State& state, TwObject* object, TwPropertyNameList& names) = 0;
    // Appends the noted computed values and adjusts the values read. names
    // is null for a change notice.
    virtual void CompleteRead(State& state, TwObject* object, TwPropertyValueList& values,
                              const TwPropertyNameList* names) = 0;
    // Entries of a name or value list named as one of the handler's computed
    // values get its handle. The default knows none.
    virtual void ResolveVirtualHandles(TwValueList& list);
    // The data view's zone, for the handler of a client filter; null for none.
    // The zone is not owned and must outlive its use.
    void SetViewTimeZone(const TwTimeZone* zone) { viewTimeZone_.store(zone, std::memory_order_release); }
    const TwTimeZone* GetViewTimeZone() const { return viewTimeZone_.load(std::memory_order_acquire); }

private:
    std::atomic<const TwTimeZone*> viewTimeZone_{nullptr};
};
