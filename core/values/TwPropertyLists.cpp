/*
 * Reads the slots of a TwValueList as named entries through TwStructAt and passes over those that
 * come back null. Resolving turns names into handles of one class; since it leaves set handles
 * alone, a list must be reset before it is resolved against another class. The typed Append
 * helpers wrap a plain value in a holder and meet in AppendPropertyValue, and PropertyValuesToRox
 * turns entries into remote records.
 */
#include "core/values/TwPropertyLists.h"

#include <algorithm>
#include <vector>

#include "core/values/TwNamedObject.h"
#include "core/values/TwObjectClass.h"
#include "core/values/TwPropertyDescriptor.h"
#include "core/values/TwStructClass.h"
#include "core/values/TwValueHolder.h"
#include "core/values/TwValueList.h"
#include "platform/binding/any.h"
#include "platform/binding/property_set.h"
#include "platform/binding/sequence.h"

namespace {

// Index of the last entry that pred accepts; list.Count() when none.
template <class Pred>
uint16_t FindLast(const TwValueList& list, Pred pred) {
    for (uint16_t i = list.Count(); i > 0; --i) {
        if (const TwPropertyName* entry = TwStructAt<TwPropertyName>(list, i - 1); entry && pred(*entry)) {
            return static_cast<uint16_t>(i - 1);
        }
    }
    // One past the last index, so a miss differs from every hit, also in an empty list, where it
    // is 0.
    return list.Count();
}

uint16_t FindLastByName(const TwValueList& list, const binding::UString& name) {
    return FindLast(list, [&](const TwPropertyName& e) { return e.PropertyName == name; });
}

void ResolveHandles(const TwObjectClass* cls, TwValueList& list) {
    for (uint16_t i = list.Count(); i > 0; --i) {
        TwPropertyName* entry = TwStructAt<TwPropertyName>(list, i - 1);
        // A name the class lacks stays at -1 and is therefore looked up again by the next call.
        if (entry != nullptr && entry->handle == -1) {
            entry->handle = static_cast<int16_t>(cls->FindProperty(entry->PropertyName));
        }
    }
}

}  // namespace

void ResetPropertyValueHandles(TwValueList& list) {
    for (uint16_t i = 0; i < list.Count(); ++i) {
        if (TwPropertyName* entry = TwStructAt<TwPropertyName>(list, i)) entry->handle = -1;
    }
}

void ResolvePropertyValueHandles(const TwObjectClass* cls, TwValueList& list) { ResolveHandles(cls, list); }

void ResolvePropertyNameHandles(const TwObjectClass* cls, TwValueList& list) { ResolveHandles(cls, list); }

TwValueHolder* FindPropertyValueByHandle(const TwValueList& list, uint16_t handle) {
    for (uint16_t i = list.Count(); i > 0; --i) {
        TwPropertyValue* entry = TwStructAt<TwPropertyValue>(list, i - 1);
        // The cast turns an unresolved -1 into 65535, so a search for 65535 hits the last
        // unresolved entry. The pointer returned leads into the list's own entry: writing through
        // it changes the list.
        if (entry != nullptr && static_cast<uint16_t>(entry->handle) == handle) return &entry->Value;
    }
    return nullptr;
}

TwValueHolder* FindPropertyValueByName(const TwValueList& list, const binding::UString& name) {
    for (uint16_t i = list.Count(); i > 0; --i) {
        TwPropertyValue* entry = TwStructAt<TwPropertyValue>(list, i - 1);
        if (entry != nullptr && entry->PropertyName == name) return &entry->Value;
    }
    return nullptr;
}

bool ListContainsName(const TwValueList& list, const binding::UString& name) {
    return FindLastByName(list, name) < list.Count();
}

void RemovePropertyValueByName(TwValueList& list, const binding::UString& name) {
    // For an absent name the index passed is list.Count(), so this relies on Remove changing
    // nothing for that index.
    list.Remove(FindLastByName(list, name));
}

void AppendPropertyValue(TwValueList& list, const binding::UString& name, const TwValueHolder& value) {
    // The exact type match is what makes the static_cast below valid; lists of other element
    // types, even related ones, stay unchanged.
    if (list.GetElementType() != TwPropertyValue::StaticDescriptor()) return;
    auto* entry = static_cast<TwPropertyValue*>(list.InsertDefault(list.Count()));
    if (entry == nullptr) return;
    entry->PropertyName = name;
    entry->Value = value;
}

void AppendUStringValue(TwValueList& list, const binding::UString& name, const binding::UString& text) {
    TwValueHolder value;
    InsertUString(value, text);
    AppendPropertyValue(list, name, value);
}

void AppendBoolValue(TwValueList& list, const binding::UString& name, bool flag) {
    TwValueHolder value;
    InsertBool(value, flag);
    AppendPropertyValue(list, name, value);
}

void AppendUInt16Value(TwValueList& list, const binding::UString& name, uint16_t number) {
    TwValueHolder value;
    InsertUInt16(value, number);
    AppendPropertyValue(list, name, value);
}

int32_t ComparePropertyNames(const TwPropertyName& a, const TwPropertyName& b) {
    return a.PropertyName.Compare(b.PropertyName);
}

void SortByPropertyName(TwValueList& list) {
    const uint16_t count = list.Count();
    // The comparison below dereferences entries without a null check, so entry 0 answers for the
    // whole list, whose elements share one type.
    if (count < 2 || TwStructAt<TwPropertyName>(list, 0) == nullptr) return;
    // The list cannot reorder its slots, so the entries are copied out in
    // sorted order and assigned back.
    TwNamedObject* type = list.GetElementType();
    // Made with the list's own element type, so entries of a type derived from TwPropertyName are
    // copied as that type and not just as a name.
    TwValueList sorted(type);
    std::vector<uint16_t> order(count);
    for (uint16_t i = 0; i < count; ++i) order[i] = i;
    // Only indices move: names c, a, b give the order 1, 2, 0.
    std::sort(order.begin(), order.end(), [&](uint16_t a, uint16_t b) {
        return ComparePropertyNames(*TwStructAt<TwPropertyName>(list, a), *TwStructAt<TwPropertyName>(list, b)) < 0;
    });
    for (uint16_t i : order) sorted.Insert(sorted.Count(), list.GetObject(i));
    // Source first, target second. Assigning within the list directly would overwrite entries
    // still to be read.
    for (uint16_t i = 0; i < count; ++i) type->Assign(sorted.GetObject(i), list.GetObject(i));
}

void PropertyValuesToRox(const TwValueList& values, binding::Sequence& out, const TwObjectClass* filter) {
    std::vector<const TwPropertyValue*> entries;
    for (uint16_t i = 0; i < values.Count(); ++i) {
        const TwPropertyValue* entry = TwStructAt<TwPropertyValue>(values, i);
        if (entry == nullptr) continue;
        if (filter != nullptr) {
            // Looks up by name, so the entry's handle need not be resolved. A name the class does
            // not know yields no descriptor, and the entry is kept.
            const TwPropertyDescriptor* d = filter->GetPropertyDescriptor(filter->FindProperty(entry->PropertyName));
            if (d != nullptr && !d->IsForPeers()) continue;
        }
        entries.push_back(entry);
    }
    // Sized after filtering, so no record is left unfilled.
    binding::Sequence records(binding::PropertyValueType(), entries.size());
    for (size_t i = entries.size(); i > 0; --i) {
        const TwPropertyValue& entry = *entries[i - 1];
        // Filling runs backwards, but each record goes to its entry's own index, which keeps the
        // list order.
        auto& record = records.Element<binding::PropertyValue>(i - 1);
        binding::Property description;
        FillRoxProperty(entry.Value.GetType(), description, 1);
        record.name = entry.PropertyName;
        record.handle = -1;
        record.type = description.type;
        record.attributes = description.attributes;
        entry.Value.GetType()->ToRoxAny(record.value, entry.Value.GetValue(), 1, nullptr);
    }
    // out is replaced only once the records are complete.
    out = std::move(records);
}
