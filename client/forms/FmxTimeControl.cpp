/*
 * Moves a time of day between a property and an entry field. SetValue shows only the time, and the
 * control does not store the date that came with it. GetValue therefore reads the property again
 * through the binding, under the control's name, and joins its date to the time in the field.
 */
#include "client/forms/FmxTimeControl.h"

#include "client/forms/FmxRecordReader.h"
#include "client/forms/FmxValueBinding.h"
#include "core/values/TwOptionalType.h"
#include "core/values/TwBuiltinTypes.h"
#include "platform/gui/time_field.h"

namespace {

constexpr uint32_t kStyle = 0x80200008;

}  // namespace

FmxTimeControl::FmxTimeControl(FmxControl* parent, FmxControlList& list, FmxControlHandler* handler,
                               const TwResId& id, bool readNow)
    : FmxControlControl(parent, list, handler, id, kType) {
    if (readNow) {
        ReadRecord([this](FmxRecordReader& r) {
            ReadControlPart(r);
            // A record without this field leaves the control in date-time mode.
            if (r.Flags() & 0x0001) dateTime_ = r.Flag();
        });
    }
}

FmxTimeControl::FmxTimeControl(FmxControl* parent, FmxControlList& list) : FmxControlControl(parent, list) {}

gui::Window FmxTimeControl::CreateControlWindow() {
    return gui::TimeField::Create(GetParentWindow(), kStyle);
}

void FmxTimeControl::SetValue(FmxValueBinding& /*binding*/, const TwValueHolder& value) {
    gui::TimeField field = gui::TimeField::From(GetWindow(true));
    bool shown = false;
    tools::DateTime dateTime;
    if (dateTime_ && ExtractDateTime(value, dateTime)) shown = field.SetTime(dateTime.GetTime());
    if (!dateTime_ && value.GetType() == GetTimeType() && value.GetValue() != nullptr)
        shown = field.SetTime(*static_cast<const tools::Time*>(value.GetValue()));
    // A null value, one of another type or one the field does not accept shows as an empty field.
    if (!shown) field.SetEmpty();
}

TwValueHolder FmxTimeControl::GetValue(FmxValueBinding& binding) {
    const gui::TimeField field = gui::TimeField::From(GetWindow(true));
    TwValueHolder out;
    if (!dateTime_) {
        const tools::Time time = field.GetTime();
        out.SetValue(&time, GetTimeType());
        return out;
    }
    TwValueHolder read;
    binding.GetValue(GetName(), read);
    TwValueHolder current;
    UnwrapOptional(read, current);
    // The base supplies only the date, as its time is replaced below: a property at 14:00 on 5
    // March and a field at 9:30 give 9:30 on 5 March.
    tools::DateTime base(tools::Date::Today(), tools::Time::Now());
    (void)ExtractDateTime(current, base);
    InsertDateTime(out, tools::DateTime(base.GetDate(), field.GetTime()));
    return out;
}
