/*
 * Adds a status condition, a check box with a list, to the common filter conditions. Each override
 * runs the base page first and then handles the status, which exists only in task filter options.
 * The check box decides whether a status is set at all, and the list says which one. Status codes
 * and list texts are converted through the "TaskState" texts in both directions.
 */
#include "client/dialogs/TwTaskFilterConditionsPage.h"

#include "client/options/TwTaskFilterOptions.h"
#include "core/values/TwObjectClass.h"

using binding::Narrow;
using binding::UString;

namespace {

// The task part of options; null for any other filter.
const TwTaskFilterOptions* TaskPart(const TwFilterOptions* options) {
    // The class is tested at run time before the downcast, so callers need only check for null.
    return options != nullptr && options->GetClass()->IsDerivedFrom(GetTwTaskFilterOptionsClass())
               ? static_cast<const TwTaskFilterOptions*>(options)
               : nullptr;
}

}  // namespace

void TwTaskFilterConditionsPage::Bind(FmxControl* page) {
    TwFilterConditionsPage::Bind(page);
    if (page == nullptr) return;
    statusList_ = gui::ListBox::From(Find(page, u"!FilterPage2_Status"));
    statusList_.Clear();
    for (const UString& text : ValueTexts(u"TaskState")) (void)statusList_.InsertEntry(Narrow(text));
    // Gives the list a selection from the start, so ticking the box without choosing a line still
    // yields a status.
    statusList_.SelectEntryPos(0);
    statusCheck_ = gui::CheckBox::From(Find(page, u"!FilterPage2_CheckStatus"));
    // As with the priority box: a checked box must not leave its list disabled.
    statusCheck_.SetClickHandler([this] { statusList_.Enable(statusCheck_.IsChecked()); });
}

// Sets both controls alike, whatever the tick; the list follows the check box again at the next
// Load or click.
void TwTaskFilterConditionsPage::Enable(bool enable) {
    TwFilterConditionsPage::Enable(enable);
    statusList_.Enable(enable);
    statusCheck_.Enable(enable);
}

// Options that are not a task filter leave the status controls as they were. An unset status
// clears the box and disables the list, but keeps the list's selection.
void TwTaskFilterConditionsPage::Load(const TwFilterOptions* options) {
    TwFilterConditionsPage::Load(options);
    const TwTaskFilterOptions* task = TaskPart(options);
    if (task == nullptr) return;
    statusCheck_.SetChecked(false);
    if (task->Status.IsSet()) {
        statusList_.SelectEntry(CodeText(u"TaskState", *task->Status.Get()));
        statusCheck_.SetChecked(true);
        statusList_.Enable(true);
    } else {
        statusList_.Enable(false);
    }
}

bool TwTaskFilterConditionsPage::Store(TwFilterOptions* options) {
    bool changed = TwFilterConditionsPage::Store(options);
    // The cast only takes away the const that TaskPart added; options itself came in modifiable.
    auto* task = const_cast<TwTaskFilterOptions*>(TaskPart(options));
    if (task == nullptr) return changed;
    const bool checked = statusCheck_.IsChecked();
    // Compared before Status is written below, as afterwards the two would always agree. Ticking
    // or clearing the box thus counts as a change by itself.
    if (checked != task->Status.IsSet()) changed = true;
    if (!checked) {
        task->Status = TwOptionalUInt16();
    } else {
        const uint16_t code = CodeFromText(u"TaskState", statusList_.GetSelectEntry());
        // With the box ticked and code 2 already stored, choosing 2 again reports no change, while
        // choosing 3 writes it and does.
        if (!task->Status.IsSet() || *task->Status.Get() != code) {
            task->Status.Set(code);
            changed = true;
        }
    }
    return changed;
}

void TwTaskFilterConditionsPage::Describe(const TwFilterOptions* options, gui::ListBox* list) {
    TwFilterConditionsPage::Describe(options, list);
    const TwTaskFilterOptions* task = TaskPart(options);
    if (task == nullptr || list == nullptr) return;
    if (task->Status.IsSet()) AppendLine(*list, Text(kStatusText) + CodeText(u"TaskState", *task->Status.Get()));
    if (task->MeParticipates != 0) AppendLine(*list, Text(kMeParticipatesText));
}
