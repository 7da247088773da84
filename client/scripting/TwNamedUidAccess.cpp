/*
 * Finds entries of a live option list by the text of one of two properties, whose handles the
 * constructor resolves once. The look-ups by name and by uid share FindLast, which turns list
 * positions into objects through the element class and compares the text TextOf reads; a hit
 * becomes a property set in makeEntry, which a subclass may replace. No index or copy is kept, so
 * each call walks the list as it then stands. The global lock therefore has to cover both the walk
 * and the making of the entry.
 */
#include "client/scripting/TwNamedUidAccess.h"

#include "core/remote/TwPropertySet.h"
#include "core/values/TwObject.h"
#include "core/values/TwObjectClass.h"
#include "core/values/TwValueHolder.h"
#include "core/values/TwValueList.h"
#include "platform/binding/immortal.h"
#include "platform/binding/property_set.h"
#include "platform/gui/application.h"
#include "platform/osl/mutex.h"

using binding::Any;
using binding::Reference;
using binding::UString;
using binding::XInterface;

namespace {

// Null for a null list and for one whose elements are not objects of a TwObjectClass. The
// constructor asks the result for property handles right away, so the schema must be ready on
// return.
TwObjectClass* ElementClassOf(TwValueList* list) {
    auto* cls = list != nullptr ? dynamic_cast<TwObjectClass*>(list->GetElementType()) : nullptr;
    // A list's element class may not have built its schema yet.
    if (cls != nullptr) cls->EnsureInitialized();
    return cls;
}

}  // namespace

// Members are initialised in the order the class declares them, and both handles read
// elementClass_, so it must stay declared ahead of them. Without an element class both handles
// become kTwNoProperty and each search finds nothing.
TwNamedUidAccess::TwNamedUidAccess(const UString& nameProperty, const UString& uidProperty, TwValueList* list)
    : list_(list),
      elementClass_(ElementClassOf(list)),
      uidHandle_(elementClass_ != nullptr ? elementClass_->FindProperty(uidProperty) : kTwNoProperty),
      nameHandle_(elementClass_ != nullptr ? elementClass_->FindProperty(nameProperty) : kTwNoProperty) {}

const binding::ClassRecord* TwNamedUidAccess::StaticClassRecord() {
    static binding::detail::Immortal<const binding::ClassRecord> record(binding::ClassRecord{
        u"TwNamedUidAccess", nullptr, {objmodel::XNameLookupType(), objmodel::XUidLookupType()}, {}});
    return record.get();
}

binding::Sequence TwNamedUidAccess::GetClasses() {
    binding::Sequence classes(binding::ClassRecordType(), 1);
    classes.Element<const binding::ClassRecord*>(0) = GetClassRecord();
    return classes;
}

bool TwNamedUidAccess::queryInterface(binding::InterfaceKey key, Reference<XInterface>& out) {
    if (key == binding::keys::kXNameLookup || key == binding::keys::kXElementAccess) {
        out.Set(static_cast<objmodel::XNameLookup*>(this));
    } else if (key == objmodel::UidLookupKey()) {
        out.Set(static_cast<objmodel::XUidLookup*>(this));
    } else {
        return RemoteObject::queryInterface(key, out);
    }
    return true;
}

binding::RemoteObject* TwNamedUidAccess::castTo(const binding::ClassRecord* record) {
    return record == nullptr ? this : RemoteObject::castTo(record);
}

// A property that cannot be read gives the empty text instead of an error, so a search for the
// empty text also matches such an element.
UString TwNamedUidAccess::TextOf(const TwObject& element, uint16_t handle) const {
    TwValueHolder value;
    UString text;
    if (element.GetPropertyValue(handle, value)) (void)ExtractUString(value, text);
    return text;
}

TwObject* TwNamedUidAccess::FindLast(uint16_t handle, const UString& text) const {
    if (list_ == nullptr || elementClass_ == nullptr || handle == kTwNoProperty) return nullptr;
    // The test compares before it decrements, so the body sees Count() - 1 down to 0: with 3
    // elements i is 2, 1, 0, and with none the body is skipped. Testing i >= 0 would never end, as
    // i is unsigned. For the names A, B, A a search for A returns the element at 2.
    for (uint16_t i = list_->Count(); i-- > 0;) {
        TwObject* element = elementClass_->ObjectFromValue(list_->GetObject(i));
        if (element != nullptr && TextOf(*element, handle) == text) return element;
    }
    return nullptr;
}

const binding::TypeDescription* TwNamedUidAccess::getEntryType() { return binding::XPropertyAccessorType(); }

bool TwNamedUidAccess::hasEntries() { return list_ != nullptr && list_->Count() > 0; }

Any TwNamedUidAccess::lookup(const UString& name) {
    osl::Guard guard(gui::Application::GetGlobalLock());
    TwObject* element = FindLast(nameHandle_, name);
    // The entry is made before the guard is released, so the element cannot be removed under the
    // lock between finding and wrapping it.
    return element != nullptr ? makeEntry(*element) : Any();
}

binding::Sequence TwNamedUidAccess::getNames() {
    osl::Guard guard(gui::Application::GetGlobalLock());
    const uint16_t count = list_ != nullptr && elementClass_ != nullptr ? list_->Count() : 0;
    // Sized by the list, not by the names found, so position i matches list position i and an
    // unreadable element keeps its initial slot. Duplicates stay: A, B, A gives three names,
    // though lookup reaches only the last A.
    binding::Sequence names(binding::StringType(), count);
    for (uint16_t i = 0; i < count; ++i) {
        const TwObject* element = elementClass_->ObjectFromValue(list_->GetObject(i));
        if (element != nullptr && nameHandle_ != kTwNoProperty) names.Element<UString>(i) = TextOf(*element, nameHandle_);
    }
    return names;
}

bool TwNamedUidAccess::contains(const UString& name) {
    osl::Guard guard(gui::Application::GetGlobalLock());
    return FindLast(nameHandle_, name) != nullptr;
}

Any TwNamedUidAccess::lookupByUid(const UString& uid) {
    osl::Guard guard(gui::Application::GetGlobalLock());
    TwObject* element = FindLast(uidHandle_, uid);
    return element != nullptr ? makeEntry(*element) : Any();
}

Any TwNamedUidAccess::makeEntry(TwObject& element) {
    Reference<binding::XPropertyAccessor> set;
    // The final 0 leaves the element owned by its list; TwService::createCursorDescriptor passes 1
    // for an object it gives away.
    TwPropertySet::GetWrapper(set, gui::Application::GetGlobalLock(), &element, 0);
    Any out;
    out.SetInterface(Reference<XInterface>(set.get()), binding::XPropertyAccessorType());
    return out;
}
