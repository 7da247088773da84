#include "client/forms/FmxNumericControl.h"

#include <algorithm>

#include "client/forms/FmxRecordReader.h"
#include "client/forms/FmxValueBinding.h"
#include "core/values/TwOptionalType.h"
#include "platform/gui/numeric_field.h"

namespace {

constexpr uint32_t kStyle = 0x80200008;

int32_t Number32(FmxRecordReader& r) {
    const uint32_t high = r.Word();
    const uint32_t low = r.Word();
    return static_cast<int32_t>((high << 16) | low);
}

}  // namespace

FmxNumericControl::FmxNumericControl(FmxControl* parent, FmxControlList& list, FmxControlHandler* handler,
                                     const TwResId& id, bool readNow)
    : FmxControlControl(parent, list, handler, id, kType) {
    if (readNow) {
        ReadRecord([this](FmxRecordReader& r) {
            ReadControlPart(r);
            const uint16_t flags = r.Flags();
            if (flags & 0x0001) minimum_ = Number32(r);
            if (flags & 0x0002) maximum_ = Number32(r);
        });
    }
}

FmxNumericControl::FmxNumericControl(FmxControl* parent, FmxControlList& list) : FmxControlControl(parent, list) {}

gui::Window FmxNumericControl::CreateControlWindow() {
    gui::NumericField field = gui::NumericField::Create(GetParentWindow(), kStyle);
    // The property is 16 bits wide: a larger entry must be refused, not cut.
    const int32_t low = std::clamp(minimum_, 0, 0xFFFF);
    const int32_t high = std::clamp(maximum_, 0, 0xFFFF);
    field.SetMin(low);
    field.SetMax(std::max(low, high));
    field.SetOption(true);
    return field;
}

void FmxNumericControl::SetValue(FmxValueBinding& binding, const TwValueHolder& value) {
    gui::NumericField field = gui::NumericField::From(GetWindow(true));
    uint16_t number = 0;
    if (!ExtractUInt16(value, number) || !field.SetValue(number)) field.SetEmpty();
    // The user may empty the field only where the property can hold nothing;
    // elsewhere the field refuses an empty entry with a beep.
    TwValueHolder held;
    binding.GetValue(GetName(), held);
    field.SetOption(!held.HasValue() || dynamic_cast<TwOptionalType*>(held.GetType()) != nullptr);
}

TwValueHolder FmxNumericControl::GetValue(FmxValueBinding& binding) {
    const gui::NumericField field = gui::NumericField::From(GetWindow(true));
    TwValueHolder out;
    if (!field.IsEdited()) {
        // Untouched: the property's own value goes back as it is, even one
        // the field could not show (out of range, another kind).
        binding.GetValue(GetName(), out);
        return out;
    }
    if (field.IsEmpty()) return out;  // emptied: the empty value
    InsertUInt16(out, static_cast<uint16_t>(std::clamp(field.GetValue(), 0, 0xFFFF)));
    return out;
}
