// A user's work times on the user's settings page: the five weekdays 1 to
// 5, each from the earliest begin to the latest end stored for it, and the
// button that opens the work-time dialog on them.
//
// What the block cannot show (entries of another type, weekdays 6 and 7)
// is handed back as it came, and the stored list is replaced by the five
// shown entries only once the dialog ended with OK: opening the page alone
// never rewrites a user's work times.
#pragma once

#include <cstdint>

#include "core/items/TwTimeModifier.h"
#include "platform/gui/window.h"

class FmxControl;

class TwWorkTimeBlock {
public:
    static constexpr uint16_t kWorkTimeType = 1;
    static constexpr uint16_t kDays = 5;

    TwWorkTimeBlock() = default;
    ~TwWorkTimeBlock();
    TwWorkTimeBlock(const TwWorkTimeBlock&) = delete;
    TwWorkTimeBlock& operator=(const TwWorkTimeBlock&) = delete;

    // Takes "!Set_WorkTime" below page; read-only disables it. The dialog
    // opens over owner.
    void Bind(FmxControl* page, bool readOnly, const gui::Window& owner);
    // Shows list as five entries, weekdays 1 to 5 in order; a day without
    // a span of its own shows 08:00-17:00.
    void Load(const TwTimeModifierList& list);
    // Five days 08:00-17:00, to be stored as they are.
    void LoadDefaults();
    // Runs the work-time dialog; on OK its entries become the block's. The
    // dialog's end code.
    int SetWorkTimeClicked();

    // The five entries shown.
    const TwTimeModifierList& GetList() const { return list_; }
    // What the user's "TimeModifiers" holds after the page: the list loaded,
    // untouched, until the dialog ended with OK; then the dialog's entries
    // followed by those the block cannot show.
    TwTimeModifierList GetTimeModifiers() const;
    gui::Window GetButton() const { return button_; }

private:
    static bool CanShow(const TwTimeModifier& entry);

    gui::Window button_;
    gui::Window owner_;
    TwTimeModifierList loaded_;
    TwTimeModifierList list_;
    bool replaced_ = false;
};
