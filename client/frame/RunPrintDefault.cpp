#include "client/frame/RunPrintDefault.h"

#include <vector>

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
        if (list.Count() == TwValueList::kMaxCount) break;
        list.Insert(list.Count(), &day);
    }
}

}  // namespace

void RunPrintDefault(TwPrintSource& source, TwPrintContextDescriptor& context) {
    const binding::UString name = source.ShowsEventView() ? source.GetViewModeName() : binding::UString(u"tasks");
    TwPrintTemplateList list(source.GetEnvironmentType());
    if (!gui::Printer::GetShared().IsUsable()) {
        (void)gui::MessageBox(gui::Window(), gui::kMessageOk | gui::kMessageInfo,
                              binding::Narrow(TwResId(kNoPrinterText).LoadUString()), kNoPrinterText)
            .Execute();
        return;
    }
    if (EnsurePrintTemplates()) list.Scan();
    source.InitConfiguration(context.Configuration);
    const std::vector<tools::Date> shown = source.GetShownDates();
    SetDates(context.EventViewState.ShownDays, shown);
    context.EventViewState.CurrentDay = shown.empty() ? tools::Date::Today() : shown.front();
    const uint16_t firstWeekDay = source.GetFirstWeekDay();
    SetDates(context.EventViewState.CurrentWeek,
             MakeCurrentWeek(shown, static_cast<uint16_t>(firstWeekDay > 0 ? firstWeekDay - 1 : 0)));
    context.ReadPrinterSettings();
    const uint16_t index = list.Find(name);
    if (index != TwPrintTemplateList::kNotFound) list.Open(index);
}
