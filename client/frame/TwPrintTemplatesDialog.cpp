/*
 * Runs the dialog in which a print template and a date range are chosen. LoadValues fills the
 * controls from the template list and the print range, and selecting a template leads to
 * UpdateRangeChoices, which reads its file to see which ranges it offers. CheckValues judges the
 * dates and StoreValues writes the choices back. HandleControl serves the buttons that change
 * template files: it rescans the shared list and then refills the box, because box positions are
 * used as indexes into that list.
 */
#include "client/frame/TwPrintTemplatesDialog.h"

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "client/forms/FmxControl.h"
#include "client/frame/MakeMacroUrl.h"
#include "client/frame/TwPrintRange.h"
#include "client/frame/TwPrintTemplateInfo.h"
#include "client/frame/TwPrintTemplateList.h"
#include "client/session/TwHookRegistry.h"
#include "platform/binding/any.h"
#include "platform/binding/property_set.h"
#include "platform/gui/check_box.h"
#include "platform/gui/date_field.h"
#include "platform/gui/list_box.h"
#include "platform/gui/message_box.h"
#include "platform/gui/radio_button.h"

using binding::UString;

namespace {

constexpr char16_t kTemplates[] = u"!PrintTemplates";
constexpr char16_t kOptions[] = u"!PrintOptionsDialog";
constexpr char16_t kShownDays[] = u"!Art_ShownDays";
constexpr char16_t kFromTo[] = u"!Art_FromTo";
constexpr char16_t kSelection[] = u"!Art_Selection";
constexpr char16_t kStartDate[] = u"!Start_Date";
constexpr char16_t kEndDate[] = u"!End_Date";
constexpr char16_t kEditInWriter[] = u"!edit_in_writer";
constexpr uint16_t kEndBeforeStartText = 720;
constexpr uint16_t kDeleteQuestionText = 722;
constexpr uint16_t kDeleteFailedText = 7235;

std::vector<binding::NamedValue> RefererArgs() {
    binding::Any referer;
    referer.SetString(UString(u"private:explorer"));
    return {binding::NamedValue{UString(u"Referer"), referer}};
}

}  // namespace

// Both references are kept, so the list and the range must outlive the dialog. Rescans made here
// change the caller's list as well: a selection read afterwards counts in the list as last
// scanned.
TwPrintTemplatesDialog::TwPrintTemplatesDialog(const gui::Window& parent, TwPrintTemplateList& list,
                                               TwPrintRange& range)
    : TwFormDialog(parent, TwResId(kForm), nullptr, kStyle), list_(list), range_(range) {}

// The print range's name decides this, not the list's kind. For tasks the date fields are disabled
// and their dates are neither checked nor stored.
bool TwPrintTemplatesDialog::IsTasks() const { return range_.Name == UString(u"tasks"); }

uint16_t TwPrintTemplatesDialog::GetSelection() const { return selection_; }

void TwPrintTemplatesDialog::FillList() {
    if (FmxControl* options = GetControlList().Find(UString(kOptions), nullptr)) options->CreateWindows();
    FmxControl* control = GetControlList().Find(UString(kTemplates), nullptr);
    if (!control) return;
    gui::ListBox box = gui::ListBox::From(control->GetWindow(true));
    // The position is read before Clear drops it. When the box has none, selection_ counts, and 0
    // stands in when that is none too.
    uint16_t remembered = box.GetSelectEntryPos();
    if (remembered == gui::kListNone) remembered = selection_ == gui::kListNone ? 0 : selection_;
    box.Clear();
    for (const UString& title : list_.GetTitles()) (void)box.InsertEntry(binding::Narrow(title));
    box.SelectEntryPos(remembered);
    // The box is asked what it took: after deleting the last of five templates, position 4 is
    // requested of a box that holds only 0 to 3.
    selection_ = box.GetSelectEntryPos();
}

void TwPrintTemplatesDialog::LoadValues() {
    TwFormDialog::LoadValues();
    if (FmxControl* control = GetControlList().Find(UString(kTemplates), nullptr)) {
        gui::ListBox list = gui::ListBox::From(control->GetWindow(true));
        list.SetSelectHandler([this] { UpdateRangeChoices(); });
        list.SetDoubleClickHandler([this] { HandleControl(UString(u"!Ok")); });
    }
    FillList();
    FmxControl* start = GetControlList().Find(UString(kStartDate), nullptr);
    FmxControl* end = GetControlList().Find(UString(kEndDate), nullptr);
    if (start && end) {
        if (IsTasks()) {
            start->Enable(false);
            end->Enable(false);
        } else {
            (void)gui::DateField::From(start->GetWindow(true)).SetDate(range_.StartDate);
            (void)gui::DateField::From(end->GetWindow(true)).SetDate(range_.EndDate);
        }
    }
    // This comes last because it needs the filled box and its selection, and it sets the final
    // state of the date fields.
    UpdateRangeChoices();
}

// Resets the three choices to a common start and then narrows them by info entry 2 of the selected
// template. If the template cannot be read or a choice's control is absent, it returns before any
// change, so the earlier state stays.
void TwPrintTemplatesDialog::UpdateRangeChoices() {
    FmxControl* control = GetControlList().Find(UString(kTemplates), nullptr);
    if (!control) return;
    const uint16_t pos = gui::ListBox::From(control->GetWindow(true)).GetSelectEntryPos();
    if (pos == gui::kListNone || pos >= list_.GetCount()) return;
    TwPrintTemplateInfo info;
    if (!info.ReadUrl(list_.GetURLs()[pos]) || info.info.empty()) return;
    FmxControl* shownDays = GetControlList().Find(UString(kShownDays), nullptr);
    FmxControl* fromTo = GetControlList().Find(UString(kFromTo), nullptr);
    FmxControl* selection = GetControlList().Find(UString(kSelection), nullptr);
    if (!shownDays || !fromTo || !selection) return;
    // With fewer than three entries the text is empty, neither word below is found, and shown days
    // and from-to stay open.
    const UString kind = info.info.size() > 2 ? info.info[2] : UString();
    gui::RadioButton::From(shownDays->GetWindow(true)).SetChecked(true);
    shownDays->Enable(true);
    fromTo->Enable(true);
    selection->Enable(false);
    if (kind.Find(UString(u"detail")) != UString::kNotFound) {
        fromTo->Enable(false);
        selection->Enable(true);
        gui::RadioButton::From(selection->GetWindow(true)).SetChecked(true);
    }
    // Tested after "detail" and therefore stronger: a range kind holding both words ends with
    // shown days as the only choice.
    if (kind.Find(UString(u"list")) != UString::kNotFound) {
        gui::RadioButton::From(shownDays->GetWindow(true)).SetChecked(true);
        fromTo->Enable(false);
        selection->Enable(false);
    }
    // Asked only after the steps above have settled which button is on. The date fields open for
    // from-to alone, and not for tasks.
    const bool fromToChecked = gui::RadioButton::From(fromTo->GetWindow(true)).IsChecked();
    for (const char16_t* name : {kStartDate, kEndDate}) {
        if (FmxControl* date = GetControlList().Find(UString(name), nullptr)) date->Enable(fromToChecked && !IsTasks());
    }
}

// Both dates are judged whichever range choice is on, as StoreValues stores them in each case. A
// range from one day to the same day passes; an end one day before the start brings the message
// and false.
bool TwPrintTemplatesDialog::CheckValues() {
    if (IsTasks()) return true;
    FmxControl* start = GetControlList().Find(UString(kStartDate), nullptr);
    FmxControl* end = GetControlList().Find(UString(kEndDate), nullptr);
    if (!start || !end) return true;
    const tools::Date first = gui::DateField::From(start->GetWindow(true)).GetDate();
    const tools::Date last = gui::DateField::From(end->GetWindow(true)).GetDate();
    if (TwPrintRange::IsValidFromTo(first, last)) return true;
    (void)gui::MessageBox(gui::Window(), gui::kMessageOk | gui::kMessageInfo,
                          binding::Narrow(TwResId(kEndBeforeStartText).LoadUString()), kEndBeforeStartText)
        .Execute();
    // The end is what the user corrects.
    end->GetWindow(true).GrabFocus();
    return false;
}

void TwPrintTemplatesDialog::StoreValues() {
    FmxControl* start = GetControlList().Find(UString(kStartDate), nullptr);
    FmxControl* end = GetControlList().Find(UString(kEndDate), nullptr);
    if (!IsTasks() && start && end) {
        range_.StartDate = gui::DateField::From(start->GetWindow(true)).GetDate();
        range_.EndDate = gui::DateField::From(end->GetWindow(true)).GetDate();
    }
    if (FmxControl* check = GetControlList().Find(UString(kEditInWriter), nullptr)) {
        range_.EditInWriter = gui::CheckBox::From(check->GetWindow(true)).IsChecked() ? 1 : 0;
    }
    const struct {
        const char16_t* name;
        uint16_t mode;
    } modes[] = {{kShownDays, TwPrintRange::kModeShownDays},
                 {kFromTo, TwPrintRange::kModeFromTo},
                 {kSelection, TwPrintRange::kModeSelection}};
    for (const auto& mode : modes) {
        FmxControl* radio = GetControlList().Find(UString(mode.name), nullptr);
        // With no button checked, Mode keeps the value it had.
        if (radio && gui::RadioButton::From(radio->GetWindow(true)).IsChecked()) range_.Mode = mode.mode;
    }
    if (FmxControl* control = GetControlList().Find(UString(kTemplates), nullptr)) {
        selection_ = gui::ListBox::From(control->GetWindow(true)).GetSelectEntryPos();
    }
}

void TwPrintTemplatesDialog::FocusButton(const UString& name) {
    if (FmxControl* button = GetControlList().Find(name, nullptr)) button->GetWindow(true).GrabFocus();
}

// The position indexes list_ as last scanned, so each branch uses it before calling Scan. Names
// not handled here, "!Ok" among them, go to the base class.
void TwPrintTemplatesDialog::HandleControl(const UString& name) {
    FmxControl* control = GetControlList().Find(UString(kTemplates), nullptr);
    const uint16_t pos = control ? gui::ListBox::From(control->GetWindow(true)).GetSelectEntryPos() : gui::kListNone;
    const bool selected = pos != gui::kListNone && pos < list_.GetCount();
    if (name == UString(u"!New")) {
        TwHookRegistry::Get().LoadComponent(
            MakeMacroUrl(u"macro://#SchedulePrinting.ScheduleWizard.MASMain(\"$(ARG1)\")",
                         {{u"$(ARG1)", list_.GetKind()}}),
            UString(u"_blank"), 0, RefererArgs());
        // Scan must come before FillList, which only copies the titles; the other way round a new
        // template would stay out of the box.
        list_.Scan();
        FillList();
        FocusButton(name);
        return;
    }
    // Without a document editor for template files, editing the template
    // itself goes to the wizard's edit as "!Edit" does.
    if (name == UString(u"!Edit") || name == UString(u"!EditAsPattern")) {
        if (!selected) {
            FocusButton(name);
            return;
        }
        // The kind, file URL and title are taken from the list before the rescan, which can move
        // the template to another position.
        TwHookRegistry::Get().LoadComponent(
            MakeMacroUrl(
                u"macro://#SchedulePrinting.ScheduleWizardEx.ScheduleEdit(\"$(ARG1)\",\"$(FILENAME)\",\"$(NAME)\")",
                {{u"$(ARG1)", list_.GetKind()},
                 {u"$(FILENAME)", list_.GetURLs()[pos]},
                 {u"$(NAME)", list_.GetTitles()[pos]}}),
            UString(u"_blank"), 0, RefererArgs());
        list_.Scan();
        FillList();
        FocusButton(name);
        return;
    }
    if (name == UString(u"!Delete")) {
        const int16_t answer = gui::MessageBox(gui::Window(), gui::kMessageYesNo | gui::kMessageQuestion,
                                               binding::Narrow(TwResId(kDeleteQuestionText).LoadUString()),
                                               kDeleteQuestionText)
                                   .Execute();
        if (answer == gui::kAnswerYes && selected) {
            if (const std::optional<std::string> path = TwPrintTemplateInfo::PathOfFileUrl(list_.GetURLs()[pos])) {
                std::error_code error;
                // When the file is already gone, remove answers false without an error; that
                // passes silently, and only real failures are told.
                if (!std::filesystem::remove(*path, error) && error) ShowDeleteFailed(error);
            }
            // The rescan runs after a failure too, so the box shows what the folders hold now.
            list_.Scan();
            FillList();
        }
        FocusButton(name);
        return;
    }
    TwFormDialog::HandleControl(name);
}

void TwPrintTemplatesDialog::ShowDeleteFailed(const std::error_code& error) {
    std::string text = binding::Narrow(TwResId(kDeleteFailedText).LoadUString());
    static constexpr std::string_view kReason = "$(REASON)";
    // The placeholder is replaced once; a text without it is shown as it stands.
    if (const size_t at = text.find(kReason); at != std::string::npos) text.replace(at, kReason.size(), error.message());
    (void)gui::MessageBox(gui::Window(), gui::kMessageOk | gui::kMessageError, text, kDeleteFailedText).Execute();
}
