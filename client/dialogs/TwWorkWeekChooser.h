// The seven weekday boxes of a form, read and written as a work-week mask:
// bit n is weekday n (0 Monday .. 6 Sunday) whatever the first weekday.
// The boxes are shown from the first weekday on by moving their labels,
// never the boxes, so the mask rotates by the same amount.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/gui/check_box.h"

class FmxControl;

class TwWorkWeekChooser {
public:
    // Called after every click on a box, with the chooser.
    using ChangeLink = std::function<void(TwWorkWeekChooser&)>;

    TwWorkWeekChooser() = default;
    virtual ~TwWorkWeekChooser();
    TwWorkWeekChooser(const TwWorkWeekChooser&) = delete;
    TwWorkWeekChooser& operator=(const TwWorkWeekChooser&) = delete;

    // Takes the boxes "!Weekday_0" .. "!Weekday_6" below container; without
    // a container the chooser stays without boxes. firstWeekday is 0..6.
    void Bind(FmxControl* container, uint16_t firstWeekday);
    // Bits 7..15 are ignored.
    void SetMask(uint16_t mask);
    // Without boxes: the last mask set.
    uint16_t GetMask() const;
    // The click handler of the boxes: the last work day cannot be taken
    // away (the box is checked again, with a beep). Returns 0.
    int OnDayClicked(const gui::CheckBox& box);

    void SetChangeLink(ChangeLink link) { changeLink_ = std::move(link); }
    uint16_t GetRotation() const { return rotation_; }
    // The box in slot (empty without boxes, or for a box the form lacks).
    gui::CheckBox GetBox(uint16_t slot) const;

private:
    using Boxes = std::array<gui::CheckBox, 7>;

    std::unique_ptr<Boxes> boxes_;
    uint16_t rotation_ = 0;
    uint16_t mask_ = 0;
    ChangeLink changeLink_;
};
