// A level of an opened container over the level beneath it: every call the
// level does not filter passes down unchanged (QueryTimeSpan too: a level
// shows the objects of the one beneath), and every notice from beneath
// passes up unchanged. The class and client filters, the rights filter and
// the occurrence container are built on it; each overrides only what it
// filters.
//
// A level keeps its own listeners and registers on the level beneath, or
// (ListenersBeneath) leaves its listeners to the level beneath and adds
// nothing to notices. Notices may come from other threads at once, so the
// most derived level registers last in its constructor (Register) and
// unregisters first in its destructor (Unregister): no notice runs in a
// level that is not whole.
//
// The level owns nothing: the level beneath outlives it.
#pragma once

#include <cstdint>
#include <memory>

#include "core/dataview/TwContainer.h"
#include "core/dataview/TwContainerListener.h"
#include "core/dataview/TwListenerList.h"

class TwFilterContainer : public TwContainerListener, public TwContainer {
public:
    enum class Listeners : uint8_t {
        kOwn,      // on this level, which listens to the level beneath
        kBeneath,  // on the level beneath; this level hears nothing
    };

    // Unregisters (Unregister) before the level goes.
    ~TwFilterContainer() override;

    void ResolveValueHandles(TwPropertyValueList& values) override;
    void ResolveNameHandles(TwPropertyNameList& names) override;
    void AddListener(TwContainerListener* listener) override;
    void RemoveListener(TwContainerListener* listener) override;
    void UpdateObject(const binding::UString& id, TwObject* object, TwPropertyValueList& values,
                      uint16_t flags) override;
    TwObject* InsertObject(TwPropertyValueList& values) override;
    void RemoveObject(const binding::UString& id, TwObject* object) override;
    void GetValues(TwObject* object, const TwPropertyNameList& names, TwPropertyValueList& out) override;
    std::unique_ptr<TwContainerCursor> Query(const TwPropertySetQuery& query) override;
    std::unique_ptr<TwContainerCursor> QueryTimeSpan(const TwPropertySetQuery& query, const TwTimeSpan& span) override;
    TwObject* FindLiveObject(const binding::UString& uid) override;

    void ObjectChanged(TwObject* object, const TwPropertyValueList& previous,
                       const TwPropertyValueList& changed) override;
    void ObjectInserted(TwObject* object) override;
    void ObjectRemoved(TwObject* object) override;

protected:
    // Registers nothing yet: see Register.
    explicit TwFilterContainer(TwContainer* inner, Listeners listeners = Listeners::kOwn);

    TwContainer* Inner() const { return inner_; }
    // This level's listeners (none with kBeneath).
    TwListenerList& OwnListeners() { return listeners_; }
    // With kOwn, registers on inner (when there is one); from then on
    // notices may run in the level. A second call does nothing.
    void Register();
    // Stops the notices from beneath; once it returns none runs in the level.
    // Waits for notices running on other threads; a second call does nothing.
    void Unregister();

private:
    TwContainer* const inner_;  // not owned
    const Listeners where_;
    bool registered_ = false;
    TwListenerList listeners_;
};
