#include "client/options/TwEventBrowserConfig.h"

#include <array>

#include "client/options/RegisterOptionClasses.h"

namespace {

using Column = TwBrowserColumnDefault;
constexpr uint8_t kMark = Column::kFixed | Column::kNotSortable | Column::kNotGroupable;

constexpr std::array kColumns{
    Column{u"", TwEventBrowserConfig::kMarkerTitle, 21, TwColumnDisplay::kMarker, kMark},
    Column{u"Title", 0, 150, TwColumnDisplay::kText, 0},
    Column{u"StartDate", 0, 60, TwColumnDisplay::kDateTime, 0},
    Column{u"EndDate", 0, 60, TwColumnDisplay::kDateTime, 0},
    Column{u"DayEvent", 0, 18, TwColumnDisplay::kCheck, Column::kFixed | Column::kHidden},
    Column{u"Location", 0, 200, TwColumnDisplay::kText, Column::kHidden},
    Column{u"Priority", 0, 30, TwColumnDisplay::kValueList, Column::kHidden},
    Column{u"Categories", 0, 60, TwColumnDisplay::kCategories, 0},
    Column{u"BusyType", 0, 60, TwColumnDisplay::kValueList, Column::kHidden},
    Column{u"AccessLevel", 0, 60, TwColumnDisplay::kValueList, Column::kHidden},
    Column{u"Participants", 0, 60, TwColumnDisplay::kEditText, Column::kHidden},
};

}  // namespace

TwEventBrowserConfig::TwEventBrowserConfig() { SetDefaults(u"Title", u"StartDate", kColumns); }

TwStructTable<TwEventBrowserConfig> TwEventBrowserConfig::Properties() { return {}; }

TwObjectClass* TwEventBrowserConfig::StaticDescriptor() { return GetRegisteredOptionClass<TwEventBrowserConfig>(); }

