/*
 * Converts name and value pairs into typed properties of the item class the container name
 * selects; both entry points share one loop and differ only in whether a list of names limits it.
 */
#include "core/protocols/MapValuesToItemClass.h"

#include <algorithm>

#include "core/items/TwEvent.h"
#include "core/items/TwTask.h"
#include "core/values/TwObjectClass.h"
#include "platform/binding/property_set.h"

namespace {
constexpr uint8_t kByValue = 1;

// Every pair when names is empty.
void MapSome(const binding::Sequence& values, const binding::UString& container,
             std::initializer_list<const char16_t*> names, TwPropertyValueList& out) {
    TwObjectClass* cls = nullptr;
    if (container == binding::UString(u"Tasks")) cls = GetTwTaskClass();
    if (container == binding::UString(u"Events")) cls = GetTwEventClass();
    if (cls == nullptr || values.ElementType() != binding::PropertyValueType()) return;
    // Backwards, so a name given twice yields two entries with the later pair first.
    for (size_t i = values.Length(); i-- > 0;) {
        const auto& pair = values.Element<binding::PropertyValue>(i);
        // Filtered before the conversion, so a large value nobody asked for costs only comparisons
        // of its name.
        if (names.size() != 0 &&
            std::none_of(names.begin(), names.end(), [&](const char16_t* name) { return pair.name.View() == name; })) {
            continue;
        }
        const uint16_t handle = cls->FindProperty(pair.name);
        const TwPropertyDescriptor* descriptor = cls->GetPropertyDescriptor(handle);
        if (descriptor == nullptr) continue;
        TwValueHolder value;
        descriptor->GetType()->FromRoxAny(value, pair.value, kByValue);
        TwPropertyValue* entry = out.Append();
        // Entries appended before this stay in out.
        if (entry == nullptr) break;
        entry->PropertyName = pair.name;
        entry->Value = value;
    }
}
}  // namespace

void MapValuesToItemClass(const binding::Sequence& values, const binding::UString& container,
                          TwPropertyValueList& out) {
    MapSome(values, container, {}, out);
}

void MapNamedValuesToItemClass(const binding::Sequence& values, const binding::UString& container,
                               std::initializer_list<const char16_t*> names, TwPropertyValueList& out) {
    // An empty list means every pair to MapSome, so asking for no names has to stop here.
    if (names.size() != 0) MapSome(values, container, names, out);
}
