/*
 * Links the free/busy form's controls to the settings record. Bind finds the controls, sets their
 * handlers and shows the record; from then on each handler writes its change straight into the
 * record. A new raster step can also move the start and end times, so its handler reads them back
 * into the fields. The end of the day has two forms: 24:00 in the record and 23:59 in the field.
 */
#include "client/dialogs/TwBusyWindowOptionsPanel.h"

#include "client/forms/FmxControl.h"
#include "client/options/TwBusyWindowOptions.h"
#include "client/session/TwHookRegistry.h"
#include "client/session/TwPropertyValueTexts.h"

namespace {

using binding::UString;

constexpr tools::Time kEndOfDay{24, 0};
constexpr tools::Time kLastMinute{23, 59};
constexpr const char16_t* kRasterTable = u"BusyViewTimeRaster";

// A null container and a missing control both give an empty window, so callers need just one test.
gui::Window WindowOf(FmxControl* container, const char16_t* name) {
    FmxControl* control = container != nullptr ? container->FindChild(UString(name)) : nullptr;
    return control != nullptr ? control->GetWindow(true) : gui::Window();
}

// A field's own IsEmpty speaks of its value; this asks for the window.
bool Present(const gui::Window& window) { return !window.IsEmpty(); }

}  // namespace

TwBusyWindowOptionsPanel::TwBusyWindowOptionsPanel(const LocalDataViewRef& dataView, TwBusyWindowOptions& record)
    : dataView_(dataView), record_(record) {}

TwBusyWindowOptionsPanel::~TwBusyWindowOptionsPanel() {
    // The controls belong to the form, which may outlive the panel.
    if (Present(startField_)) startField_.SetModifyHandler(nullptr);
    if (Present(endField_)) endField_.SetModifyHandler(nullptr);
    if (!rasterList_.IsEmpty()) rasterList_.SetSelectHandler(nullptr);
}

void TwBusyWindowOptionsPanel::Bind(FmxControl* container) {
    component_ = container != nullptr ? container->FindChild(UString(u"!DlgComponentBusyWindowOptions")) : nullptr;
    // Moves the weekday number back by one within 0 to 6: 1 becomes 0, and 0 becomes (0 + 6) % 7 =
    // 6 instead of -1.
    workWeek_.Bind(component_, static_cast<uint16_t>((TwHookRegistry::Get().GetFirstWeekDay() + 6) % 7));
    startField_ = gui::TimeField::From(WindowOf(container, u"!BusyViewStartTime"));
    endField_ = gui::TimeField::From(WindowOf(container, u"!BusyViewEndTime"));
    rasterList_ = gui::ListBox::From(WindowOf(container, u"!BusyViewTimeRaster"));
    if (Present(startField_)) {
        startField_.SetModifyHandler([this] { (void)OnTimeModified(startField_.GetTime(), startField_); });
    }
    if (Present(endField_)) {
        // Must come before SetTime below, which may show an end of 24:00.
        endField_.AllowEndOfDay(true);
        endField_.SetModifyHandler([this] { (void)OnTimeModified(endField_.GetTime(), endField_); });
    }
    if (!rasterList_.IsEmpty()) rasterList_.SetSelectHandler([this] { (void)OnTimeRasterSelected(); });
    workWeek_.SetChangeLink([this](TwWorkWeekChooser&) { (void)OnWorkWeekChanged(); });

    workWeek_.SetMask(record_.WeekDays);
    if (Present(startField_)) (void)startField_.SetTime(record_.StartTime);
    if (Present(endField_)) (void)endField_.SetTime(record_.GetEndTime());
    ShowTimeRaster();
}

void TwBusyWindowOptionsPanel::ShowTimeRaster() {
    if (rasterList_.IsEmpty()) return;
    const int32_t seconds = record_.DeltaTime.GetWholeSeconds();
    // The table's codes are whole minutes without a sign: a step of 00:30 is 1800 seconds and
    // gives 30. A rest below a minute is cut off.
    const int32_t minutes = (record_.DeltaTime.GetTime() < 0 ? -seconds : seconds) / 60;
    UString text;
    TwPropertyValueTexts::GetPropertyCodeText(text, UString(), UString(kRasterTable), static_cast<uint16_t>(minutes));
    rasterList_.SelectEntry(binding::Narrow(text));
}

// The reverse of ShowTimeRaster: the selected text is looked up in the same table. On false, step
// is left as it was.
bool TwBusyWindowOptionsPanel::ReadTimeRaster(tools::Time& step) const {
    if (rasterList_.IsEmpty() || rasterList_.GetSelectEntryCount() == 0) return false;
    const uint16_t minutes = TwPropertyValueTexts::GetPropertyCodeFromText(
        UString(), UString(kRasterTable), UString::FromBytes(rasterList_.GetSelectEntry(), UString::kCharsetUtf8));
    // No code, or a step of nothing, which would leave the raster without columns.
    if (minutes == TwPropertyValueTexts::kNoCode || minutes == 0) return false;
    // Splits the minutes into hours and minutes: 90 becomes 1:30.
    step = tools::Time(minutes / 60U, minutes % 60U);
    return true;
}

int TwBusyWindowOptionsPanel::OnTimeRasterSelected() {
    tools::Time step;
    if (!ReadTimeRaster(step)) return 0;
    // The record may adjust its start and end to the new step, so both are read again from it
    // below.
    record_.SetDeltaTime(step);
    if (Present(startField_) && startField_.GetTime() != record_.StartTime) {
        (void)startField_.SetTime(record_.StartTime);
    }
    // Compared in the form the field shows: a record end of 24:00 matches a field at 23:59, which
    // is then left alone.
    const tools::Time end = Displayed(record_.GetEndTime());
    if (Present(endField_) && endField_.GetTime() != end) (void)endField_.SetTime(end);
    return 0;
}

int TwBusyWindowOptionsPanel::OnTimeModified(tools::Time time, gui::TimeField& field) {
    // Without an end field, any time counts as the start.
    const bool isEnd = Present(endField_) && field == endField_;
    tools::Time value = time;
    // The end of the day cannot be typed otherwise.
    if (isEnd && value == kLastMinute) value = kEndOfDay;
    if (isEnd) {
        record_.SetEndTime(value);
    } else {
        record_.SetStartTime(value);
    }
    // Back to the field's form after storing. A typed 23:59 is stored as 24:00 and becomes 23:59
    // again, equal to time, so the field is not touched. A field still at 24:00 differs and is set
    // to 23:59. A start of 23:59 is stored unchanged.
    if (isEnd && value == kEndOfDay) value = kLastMinute;
    if (value != time) (void)field.SetTime(value);
    return 0;
}

int TwBusyWindowOptionsPanel::OnWorkWeekChanged() {
    record_.WeekDays = workWeek_.GetMask();
    return 0;
}

tools::Time TwBusyWindowOptionsPanel::Displayed(tools::Time end) {
    return end == kEndOfDay ? kLastMinute : end;
}
