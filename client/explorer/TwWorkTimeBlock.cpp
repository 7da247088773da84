/*
 * Turns a stored list of time modifiers into five weekday entries and back. Load keeps the
 * incoming list beside the five derived from it, a click lets the dialog edit a copy of the five,
 * and GetTimeModifiers picks between the two lists by replaced_. Load resets that flag, so an edit
 * made before it is lost.
 */
#include "client/explorer/TwWorkTimeBlock.h"

#include "client/explorer/TwWorkTimeDialog.h"
#include "client/forms/FmxControl.h"

namespace {

constexpr char16_t kButton[] = u"!Set_WorkTime";
constexpr tools::Time kDefaultBegin(8, 0);
constexpr tools::Time kDefaultEnd(17, 0);
constexpr tools::Time kEndOfDay(24, 0);

}  // namespace

TwWorkTimeBlock::~TwWorkTimeBlock() {
    if (!button_.IsEmpty()) button_.SetClickHandler(nullptr);
}

// Load merges what passes here and GetTimeModifiers carries over what does not, so no loaded entry
// is both merged and handed back.
bool TwWorkTimeBlock::CanShow(const TwTimeModifier& entry) {
    return entry.Type == kWorkTimeType && entry.WeekDay >= 1 && entry.WeekDay <= kDays;
}

void TwWorkTimeBlock::Bind(FmxControl* page, bool readOnly, const gui::Window& owner) {
    owner_ = owner;
    FmxControl* control = page != nullptr ? page->FindChild(binding::UString(kButton)) : nullptr;
    button_ = control != nullptr ? control->GetWindow(true) : gui::Window();
    if (button_.IsEmpty()) return;
    if (readOnly) {
        button_.Enable(false);
    } else {
        button_.SetClickHandler([this] { (void)SetWorkTimeClicked(); });
    }
}

void TwWorkTimeBlock::Load(const TwTimeModifierList& list) {
    loaded_ = list;
    replaced_ = false;
    list_.Clear();
    for (uint16_t day = 1; day <= kDays; ++day) {
        // Starts at the latest time so that an earlier start replaces it; 09:00-12:00 and
        // 13:00-18:00 on one day become 09:00-18:00.
        tools::Time begin = kEndOfDay;
        tools::Time end;
        for (uint16_t n = list.Count(); n-- > 0;) {
            const TwTimeModifier* entry = list.At(n);
            if (!CanShow(*entry) || entry->WeekDay != day) continue;
            if (entry->StartTime < begin) begin = entry->StartTime;
            if (entry->EndTime > end) end = entry->EndTime;
        }
        // Catches a day without entries, whose begin is still 24:00, as well as a stored span that
        // is empty or reversed.
        if (!(begin < end)) {
            begin = kDefaultBegin;
            end = kDefaultEnd;
        }
        TwTimeModifier entry;
        entry.Type = kWorkTimeType;
        entry.WeekDay = day;
        entry.StartTime = begin;
        entry.EndTime = end;
        (void)list_.Append(entry);
    }
}

void TwWorkTimeBlock::LoadDefaults() {
    Load(TwTimeModifierList());
    // Set after Load, which clears it; otherwise GetTimeModifiers would return the empty list just
    // loaded.
    replaced_ = true;
}

int TwWorkTimeBlock::SetWorkTimeClicked() {
    // The dialog writes into a copy, so any end code but 1 leaves list_ as it was.
    TwTimeModifierList edited = list_;
    TwWorkTimeDialog dialog(owner_, edited);
    const int result = dialog.Execute();
    if (result == 1) {
        list_ = edited;
        replaced_ = true;
    }
    return result;
}

TwTimeModifierList TwWorkTimeBlock::GetTimeModifiers() const {
    if (!replaced_) return loaded_;
    TwTimeModifierList out = list_;
    for (uint16_t n = 0; n < loaded_.Count(); ++n) {
        if (!CanShow(*loaded_.At(n))) (void)out.Append(*loaded_.At(n));
    }
    return out;
}
