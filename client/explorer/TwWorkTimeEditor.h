// The fields of the work-time dialog: a begin and an end per weekday 1 to 5
// and one common pair for all five, of which only one side is enabled at a
// time, chosen by "!WorkTimeForAllWeekDaysTheSame".
#pragma once

#include <array>
#include <cstdint>

#include "core/items/TwTimeModifier.h"
#include "platform/gui/check_box.h"
#include "platform/gui/time_field.h"

class FmxControl;

class TwWorkTimeEditor {
public:
    // The five weekday names, separated by ";".
    static constexpr uint16_t kDayNamesText = 613;
    static constexpr uint16_t kDays = 5;

    TwWorkTimeEditor() = default;
    ~TwWorkTimeEditor();
    TwWorkTimeEditor(const TwWorkTimeEditor&) = delete;
    TwWorkTimeEditor& operator=(const TwWorkTimeEditor&) = delete;

    // Takes the fields below page and shows list; nothing without a page.
    void Bind(FmxControl* page, const TwTimeModifierList& list);
    // Enables the common pair when the box is checked, else the weekdays.
    void SameForAllToggled();
    // Replaces list by one work-time entry per weekday, 5 down to 1.
    void Store(TwTimeModifierList& list) const;
    // False when a begin lies after its end; focus then names the field to
    // put the user in (the common begin, or that weekday's end).
    bool Check(gui::Window& focus) const;

    // Index 0 is the common field, 1 to 5 the weekdays.
    gui::TimeField GetBeginField(uint16_t index) const { return index <= kDays ? begin_[index] : gui::TimeField(); }
    gui::TimeField GetEndField(uint16_t index) const { return index <= kDays ? end_[index] : gui::TimeField(); }
    gui::CheckBox GetSameForAllBox() const { return sameForAll_; }

private:
    static void Show(gui::TimeField& field, tools::Time time);

    std::array<gui::TimeField, kDays + 1> begin_;
    std::array<gui::TimeField, kDays + 1> end_;
    gui::CheckBox sameForAll_;
};
