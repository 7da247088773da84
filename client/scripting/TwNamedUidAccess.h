// A list of named option records of the client's configuration (the
// calendar servers) as macros see it: entries looked up by their name and by
// their uid, each handed out as a property set over the stored entry, so a
// change through it changes the configuration at once. Searches run from the
// last entry to the first: of two entries with one name the later answers.
//
// Locks: lookup, contains, lookupByUid and getNames hold the GUI library's
// global lock while they walk the list; the list belongs to the session's
// configuration record and outlives the object.
#pragma once

#include <cstdint>

#include "platform/binding/any.h"
#include "platform/binding/reference.h"
#include "platform/binding/remote_object.h"
#include "platform/binding/sequence.h"
#include "platform/binding/type_description.h"
#include "platform/binding/ustring.h"
#include "platform/objmodel/name_lookup.h"
#include "platform/objmodel/uid_lookup.h"

class TwObject;
class TwObjectClass;
class TwValueList;

class TwNamedUidAccess : public binding::RemoteObject, public objmodel::XNameLookup, public objmodel::XUidLookup {
public:
    // list is not owned; its elements are objects whose class has both
    // properties as strings.
    TwNamedUidAccess(const binding::UString& nameProperty, const binding::UString& uidProperty, TwValueList* list);

    // "TwNamedUidAccess": no super class, XNameLookup then XUidLookup.
    static const binding::ClassRecord* StaticClassRecord();
    const binding::ClassRecord* GetClassRecord() const noexcept override { return StaticClassRecord(); }
    binding::Sequence GetClasses() override;
    // kXNameLookup and the element-access key give the name-lookup part.
    bool queryInterface(binding::InterfaceKey key, binding::Reference<binding::XInterface>& out) override;
    binding::RemoteObject* castTo(const binding::ClassRecord* record) override;

    // The property-set interface's type.
    const binding::TypeDescription* getEntryType() override;
    bool hasEntries() override;
    // The entry made by makeEntry, or the void any.
    binding::Any lookup(const binding::UString& name) override;
    binding::Sequence getNames() override;
    bool contains(const binding::UString& name) override;
    binding::Any lookupByUid(const binding::UString& uid) override;

protected:
    ~TwNamedUidAccess() override = default;

    // The entry handed out for an element; called under the global lock.
    // Here: the element's own property set (no ownership).
    virtual binding::Any makeEntry(TwObject& element);

private:
    // The last element whose property handle reads as text; null when none.
    TwObject* FindLast(uint16_t handle, const binding::UString& text) const;
    binding::UString TextOf(const TwObject& element, uint16_t handle) const;

    TwValueList* list_;  // not owned; guarded by the global lock
    TwObjectClass* elementClass_ = nullptr;
    uint16_t uidHandle_;
    uint16_t nameHandle_;
};
