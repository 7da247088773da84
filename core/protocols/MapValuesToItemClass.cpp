#include "core/protocols/MapValuesToItemClass.h"

#include "core/items/TwEvent.h"
#include "core/items/TwTask.h"
#include "core/values/TwObjectClass.h"
#include "platform/binding/property_set.h"

namespace {
constexpr uint8_t kByValue = 1;
}  // namespace

void MapValuesToItemClass(const binding::Sequence& values, const binding::UString& container,
                          TwPropertyValueList& out) {
    TwObjectClass* cls = nullptr;
    if (container == binding::UString(u"Tasks")) cls = GetTwTaskClass();
    if (container == binding::UString(u"Events")) cls = GetTwEventClass();
    if (cls == nullptr || values.ElementType() != binding::PropertyValueType()) return;
    for (size_t i = values.Length(); i-- > 0;) {
        const auto& pair = values.Element<binding::PropertyValue>(i);
        const uint16_t handle = cls->FindProperty(pair.name);
        const TwPropertyDescriptor* descriptor = cls->GetPropertyDescriptor(handle);
        if (descriptor == nullptr) continue;
        TwValueHolder value;
        descriptor->GetType()->FromRoxAny(value, pair.value, kByValue);
        TwPropertyValue* entry = out.Append();
        if (entry == nullptr) break;
        entry->PropertyName = pair.name;
        entry->Value = value;
    }
}
