/*
 * Shows a property's date in a date field window and turns the field's content back into a value.
 * The record constructor reads the options that CreateControlWindow applies, so they must be known
 * before the window is made. SetValue and GetValue choose between Date and DateTime by the same
 * test: the date-only flag, or the type found by IsOfDate. GetValue therefore asks the binding for
 * the stored value, both to learn its type and to keep its time of day.
 */
#include "client/forms/FmxDateControl.h"

#include <algorithm>

#include "client/forms/FmxFormServices.h"
#include "client/forms/FmxRecordReader.h"
#include "client/forms/FmxValueBinding.h"
#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwOptionalType.h"
#include "platform/gui/date_field.h"

namespace {

constexpr uint32_t kStyle = 0x88000008;

// True when value is of a Date property, set or not (a task's optional dates).
bool IsOfDate(const TwValueHolder& value) {
    const TwNamedObject* type = value.GetType();
    // An optional is judged by its target type; a missing type or target gives false.
    if (const auto* optional = dynamic_cast<const TwOptionalType*>(type)) type = optional->GetTarget();
    return type != nullptr && type == GetDateType();
}

}  // namespace

FmxDateControl::FmxDateControl(FmxControl* parent, FmxControlList& list, FmxControlHandler* handler,
                               const TwResId& id, bool readNow)
    : FmxControlControl(parent, list, handler, id, kType) {
    if (readNow) {
        ReadRecord([this](FmxRecordReader& r) {
            ReadControlPart(r);
            const uint16_t flags = r.Flags();
            // Each set bit means one more value follows in the record, in this order, so the reads
            // must not be swapped. A clear bit leaves the member's default, which for optionA_ is
            // true.
            if (flags & 0x0001) dateOnly_ = r.Flag();
            if (flags & 0x0002) optionB_ = r.Flag();
            if (flags & 0x0004) optionA_ = r.Flag();
        });
    }
}

FmxDateControl::FmxDateControl(FmxControl* parent, FmxControlList& list) : FmxControlControl(parent, list) {}

int32_t FmxDateControl::DefaultPrefSize(bool vertical) {
    if (vertical) return Units(true, 12);
    // The field measures its own format and font: the window is made for it.
    const int32_t fitting = gui::DateField::From(GetWindow(true)).GetFittingWidth();
    return std::max(Units(false, 50), fitting);
}

gui::Window FmxDateControl::CreateControlWindow() {
    gui::DateField field = gui::DateField::Create(GetParentWindow(), kStyle);
    if (field.Window::IsEmpty()) return field;
    field.SetOption(true);
    if (optionA_) field.SetOptionA(true);
    if (optionB_) field.SetOptionB(true);
    if (FmxFormServices* services = FmxFormServices::Get()) {
        const uint16_t first = services->GetFirstWeekDay();  // counted from 1
        if (first >= 1 && first <= 7) {
            gui::International international = field.GetInternational();
            // The services count weekdays from 1 and the field from 0: 1 becomes 0 and 7 becomes
            // 6. Any other number leaves the field's own setting alone.
            international.firstWeekday = static_cast<uint16_t>(first - 1);
            field.SetInternational(international);
        }
    }
    return field;
}

void FmxDateControl::SetValue(FmxValueBinding& /*binding*/, const TwValueHolder& value) {
    gui::DateField field = gui::DateField::From(GetWindow(true));
    TwValueHolder held;
    UnwrapOptional(value, held);
    tools::DateTime dateTime;
    tools::Date date;
    bool shown = false;
    if (dateOnly_ || IsOfDate(value)) {
        // SetDate runs only on a date that was extracted; if either step fails, the field is
        // emptied below instead of keeping the previous date.
        shown = ExtractDate(held, date) && field.SetDate(date);
    } else if (ExtractDateTime(held, dateTime)) {
        shown = field.SetDate(dateTime.GetDate());
    }
    if (!shown) field.SetEmpty();
}

TwValueHolder FmxDateControl::GetValue(FmxValueBinding& binding) {
    const gui::DateField field = gui::DateField::From(GetWindow(true));
    TwValueHolder out;
    if (field.Window::IsEmpty() || field.IsEmpty()) return out;
    TwValueHolder read;
    if (!dateOnly_) binding.GetValue(GetName(), read);
    if (dateOnly_ || IsOfDate(read)) {
        InsertDate(out, field.GetDate());
        return out;
    }
    // Editing the date keeps the time of day the property holds.
    TwValueHolder current;
    UnwrapOptional(read, current);
    // The current moment stands in when the property holds no date and time to extract. Only the
    // time part is used; the date comes from the field.
    tools::DateTime now(tools::Date::Today(), tools::Time::Now());
    (void)ExtractDateTime(current, now);
    InsertDateTime(out, tools::DateTime(field.GetDate(), now.GetTime()));
    return out;
}
