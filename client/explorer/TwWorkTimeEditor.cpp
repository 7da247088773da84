/*
 * Fills six pairs of time fields from a list of entries and builds a new list of five from them.
 * The check box decides which side counts, the common pair or the weekdays: SameForAllToggled
 * enables that side, Check tests it and Store reads it, while the other side keeps its values
 * unused. Bind has to run first, because it finds the fields and hooks up the box.
 */
#include "client/explorer/TwWorkTimeEditor.h"

#include <string>

#include "client/forms/FmxControl.h"
#include "core/values/TwResId.h"

namespace {

using binding::UString;

constexpr char16_t kSameForAll[] = u"!WorkTimeForAllWeekDaysTheSame";
constexpr char16_t kBeginAll[] = u"!WorkTimeBeginAll";
constexpr char16_t kEndAll[] = u"!WorkTimeEndAll";
constexpr char16_t kGroupPrefix[] = u"!Comp_";
constexpr char16_t kDayLabel[] = u"!Text";
constexpr char16_t kDayBegin[] = u"!WorkTimeBegin";
constexpr char16_t kDayEnd[] = u"!WorkTimeEnd";
constexpr uint16_t kWorkTimeType = 1;
// The latest begin a walk for the earliest one starts from.
constexpr tools::Time kEndOfDay(24, 0);

// A field's own IsEmpty tells whether it shows a value; this tells whether
// the form has the window at all.
bool Missing(const gui::Window& window) {
    return window.IsEmpty();
}

// A missing parent or control gives an empty window, so a missing weekday group needs no test of
// its own in Bind.
gui::Window WindowOf(FmxControl* parent, const char16_t* name) {
    FmxControl* control = parent != nullptr ? parent->FindChild(UString(name)) : nullptr;
    return control != nullptr ? control->GetWindow(true) : gui::Window();
}

}  // namespace

TwWorkTimeEditor::~TwWorkTimeEditor() {
    // The box outlives the editor on its form.
    if (!sameForAll_.IsEmpty()) sameForAll_.SetClickHandler(nullptr);
}

void TwWorkTimeEditor::Show(gui::TimeField& field, tools::Time time) {
    if (Missing(field)) return;
    // Has to precede SetTime, since 24:00 can be asked for: it is the earliest begin Bind finds in
    // an empty list.
    field.AllowEndOfDay(true);
    (void)field.SetTime(time);
}

void TwWorkTimeEditor::Bind(FmxControl* page, const TwTimeModifierList& list) {
    if (page == nullptr) return;
    std::string names = binding::Narrow(TwResId(kDayNamesText).LoadUString());

    sameForAll_ = gui::CheckBox::From(WindowOf(page, kSameForAll));
    if (!sameForAll_.IsEmpty()) sameForAll_.SetClickHandler([this] { SameForAllToggled(); });
    begin_[0] = gui::TimeField::From(WindowOf(page, kBeginAll));
    end_[0] = gui::TimeField::From(WindowOf(page, kEndAll));
    // The common pair starts disabled; toggling the box is what enables it.
    for (gui::TimeField* field : {&begin_[0], &end_[0]}) {
        if (!Missing(*field)) field->Enable(false);
    }

    for (uint16_t i = 0; i < kDays; ++i) {
        // Groups count from 0 but weekdays from 1: "!Comp_0" holds weekday 1, whose fields go to
        // index 1.
        const std::u16string groupName = kGroupPrefix + std::u16string(1, static_cast<char16_t>(u'0' + i));
        FmxControl* group = page->FindChild(UString(groupName));
        const size_t cut = names.find(';');
        gui::Window label = WindowOf(group, kDayLabel);
        if (!label.IsEmpty()) label.SetText(names.substr(0, cut));
        // "A;B" yields "A" and leaves "B". At the last name cut is npos, and npos + 1 would wrap
        // to 0 and repeat that name, so the rest is emptied instead.
        names = cut == std::string::npos ? std::string() : names.substr(cut + 1);

        begin_[i + 1] = gui::TimeField::From(WindowOf(group, kDayBegin));
        end_[i + 1] = gui::TimeField::From(WindowOf(group, kDayEnd));
        // A weekday without an entry shows the current time in both fields, a pair that Check
        // accepts because the two are equal.
        tools::Time begin = tools::Time::Now();
        tools::Time end = begin;
        // Walks from the back, so the last entry for a weekday wins; the entry's type is not
        // looked at.
        for (uint16_t n = list.Count(); n-- > 0;) {
            const TwTimeModifier* entry = list.At(n);
            if (entry->WeekDay == i + 1) {
                begin = entry->StartTime;
                end = entry->EndTime;
                break;
            }
        }
        Show(begin_[i + 1], begin);
        Show(end_[i + 1], end);
    }

    // The common pair spans the whole list, whatever the weekday: 08:00-16:00 and 09:00-18:00 give
    // 08:00-18:00.
    tools::Time earliest = kEndOfDay;
    tools::Time latest;
    for (uint16_t n = 0; n < list.Count(); ++n) {
        const TwTimeModifier* entry = list.At(n);
        if (entry->StartTime < earliest) earliest = entry->StartTime;
        if (entry->EndTime > latest) latest = entry->EndTime;
    }
    Show(begin_[0], earliest);
    Show(end_[0], latest);
}

void TwWorkTimeEditor::SameForAllToggled() {
    const bool same = !sameForAll_.IsEmpty() && sameForAll_.IsChecked();
    for (uint16_t i = 0; i <= kDays; ++i) {
        // With the box checked this is true for index 0 only; unchecked, it is true for 1 to 5
        // only.
        const bool enable = (i == 0) == same;
        if (!Missing(begin_[i])) begin_[i].Enable(enable);
        if (!Missing(end_[i])) end_[i].Enable(enable);
    }
}

void TwWorkTimeEditor::Store(TwTimeModifierList& list) const {
    list.Clear();
    const bool same = !sameForAll_.IsEmpty() && sameForAll_.IsChecked();
    for (uint16_t day = kDays; day >= 1; --day) {
        // Index 0 gives all five weekdays the common pair; the entries still carry their own
        // weekday.
        const uint16_t index = same ? 0 : day;
        TwTimeModifier entry;
        entry.Type = kWorkTimeType;
        entry.WeekDay = day;
        entry.StartTime = begin_[index].GetTime();
        entry.EndTime = end_[index].GetTime();
        (void)list.Append(entry);
    }
}

bool TwWorkTimeEditor::Check(gui::Window& focus) const {
    const auto later = [](const gui::TimeField& begin, const gui::TimeField& end) {
        // A pair with a field the form lacks cannot be judged and counts as in order.
        if (Missing(begin) || Missing(end)) return false;
        return begin.GetTime().GetTime() > end.GetTime().GetTime();
    };
    if (!sameForAll_.IsEmpty() && sameForAll_.IsChecked()) {
        if (!later(begin_[0], end_[0])) return true;
        focus = begin_[0];
        return false;
    }
    // Stops at the first pair out of order, so with several at fault focus names the lowest
    // weekday.
    for (uint16_t day = 1; day <= kDays; ++day) {
        if (later(begin_[day], end_[day])) {
            focus = end_[day];
            return false;
        }
    }
    return true;
}
