/*
 * Runs the interactive print from view name to opened template. The template index and the range
 * are locals that the options handler changes by reference while the print dialog runs; they are
 * read once the dialog is accepted. FillPrintContext has by then filled the context with the shown
 * dates, which only a from-to range replaces.
 */
#include "client/frame/RunPrint.h"

#include <vector>

#include "client/frame/FillPrintContext.h"
#include "client/frame/TwPrintRange.h"
#include "client/frame/TwPrintSource.h"
#include "client/frame/TwPrintTemplateList.h"
#include "client/frame/TwPrintTemplatesDialog.h"
#include "client/options/TwPrintContextDescriptor.h"
#include "platform/gui/print_dialog.h"
#include "platform/gui/printer.h"

using binding::UString;

void RunPrint(TwPrintSource& source, TwPrintContextDescriptor& context) {
    const UString name = source.ShowsEventView() ? source.GetViewModeName() : UString(u"tasks");
    const bool tasks = name == UString(u"tasks");
    TwPrintTemplateList list(source.GetEnvironmentType());
    if (!FillPrintContext(source, context, list)) return;
    // Must follow FillPrintContext, which may scan the list again and so change the indices.
    const uint16_t found = list.Find(name);

    TwPrintRange range;
    range.Name = name;
    if (!tasks) {
        const std::vector<tools::Date> shown = source.GetShownDates();
        if (!shown.empty()) {
            range.StartDate = shown.front();
            range.EndDate = shown.back();
        }
    }
    // Without a template of the view's name the first one is preselected.
    uint16_t chosen = found == TwPrintTemplateList::kNotFound ? 0 : found;
    gui::PrintDialog dialog(source.GetWindow(), gui::Printer::GetShared());
    dialog.SetOptionsHandler([&] {
        TwPrintTemplatesDialog templates(dialog.GetWindow(), list, range);
        templates.SetSelection(chosen);
        // Kept outside the handler, so opening the options again starts from the last accepted
        // template.
        if (templates.Execute() == 1) chosen = templates.GetSelection();
        return int16_t{0};
    });
    if (dialog.Execute() != 1) return;
    // Read again because the user may have changed the printer's settings in the dialog.
    context.ReadPrinterSettings();

    if (!tasks) {
        if (range.Mode == TwPrintRange::kModeFromTo) {
            SetPrintDays(context, range.GetFromToDays(), source.GetFirstWeekDay());
        }
        // Cleared first, since the context may still carry the mark of an earlier selection print.
        context.PrintSelectedObjects = 0;
        if (range.Mode == TwPrintRange::kModeSelection) {
            context.PrintSelectedObjects = 1;
            std::vector<UString> uids;
            UString container;
            source.GetEventSelection(uids, container);
            context.EventViewState.SetSelectionList(uids, container);
            // Both variables are reused, so they are emptied to keep event ids out of the task
            // selection.
            uids.clear();
            container = UString();
            if (source.GetTaskSelection(uids, container)) context.TaskViewState.SetSelectionList(uids, container);
            context.ReadPrinterSettings();
        }
    }
    context.ShowInWriter = range.EditInWriter;
    // No template chosen (an empty list) prints nothing.
    list.Open(chosen);
}
