/*
 * Prepares the print context in a fixed order: printer check, templates, configuration, dates,
 * printer settings. The printer check comes first, so a false result leaves the context and the
 * list untouched. SetPrintDays stands apart because RunPrint calls it again when the user picks a
 * from-to range.
 */
#include "client/frame/FillPrintContext.h"

#include "client/frame/EnsurePrintTemplates.h"
#include "client/frame/MakeCurrentWeek.h"
#include "client/frame/TwPrintSource.h"
#include "client/frame/TwPrintTemplateList.h"
#include "client/options/TwPrintContextDescriptor.h"
#include "core/values/TwResId.h"
#include "platform/gui/message_box.h"
#include "platform/gui/printer.h"

namespace {

constexpr uint16_t kNoPrinterText = 740;

void SetDates(TwValueList& list, const std::vector<tools::Date>& days) {
    list.Clear();
    for (const tools::Date& day : days) {
        // Days past the list's limit are dropped, so the first ones are kept.
        if (list.Count() == TwValueList::kMaxCount) break;
        list.Insert(list.Count(), &day);
    }
}

}  // namespace

void SetPrintDays(TwPrintContextDescriptor& context, const std::vector<tools::Date>& days, uint16_t firstWeekDay) {
    SetDates(context.EventViewState.ShownDays, days);
    context.EventViewState.CurrentDay = days.empty() ? tools::Date::Today() : days.front();
    // Turns the weekday counted from 1 into the one counted from 0 that MakeCurrentWeek takes: 7
    // becomes 6, and both 1 and 0 become 0.
    SetDates(context.EventViewState.CurrentWeek,
             MakeCurrentWeek(days, static_cast<uint16_t>(firstWeekDay > 0 ? firstWeekDay - 1 : 0)));
}

bool FillPrintContext(TwPrintSource& source, TwPrintContextDescriptor& context, TwPrintTemplateList& list) {
    if (!gui::Printer::GetShared().IsUsable()) {
        (void)gui::MessageBox(gui::Window(), gui::kMessageOk | gui::kMessageInfo,
                              binding::Narrow(TwResId(kNoPrinterText).LoadUString()), kNoPrinterText)
            .Execute();
        return false;
    }
    if (EnsurePrintTemplates()) list.Scan();
    source.InitConfiguration(context.Configuration);
    SetPrintDays(context, source.GetShownDates(), source.GetFirstWeekDay());
    context.ReadPrinterSettings();
    return true;
}
