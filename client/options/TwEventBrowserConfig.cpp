/*
 * Builds the default column layout of an event list as a compile-time table and hands it to the
 * base configuration whenever a record is constructed. The class adds no properties of its own, so
 * its property table is empty and the layout is described by the base.
 */
#include "client/options/TwEventBrowserConfig.h"

#include <array>

#include "client/options/RegisterOptionClasses.h"
#include "core/values/ItemPropertyNames.h"

namespace {

using Column = TwBrowserColumnDefault;
constexpr uint8_t kMark = Column::kFixed | Column::kNotSortable | Column::kNotGroupable;

// A row holds the property shown, a title resource, a width, the kind of display and the flags.
// The marker row names no property and so brings its own title resource; the other rows have 0
// there.
constexpr std::array kColumns{
    Column{u"", TwEventBrowserConfig::kMarkerTitle, 21, TwColumnDisplay::kMarker, kMark},
    // Automatic sizing keeps these proportions: the dates keep room for a
    // date and a time in a narrow window, the categories for a name.
    Column{item_names::kTitle, 0, 100, TwColumnDisplay::kText, 0},
    Column{item_names::kStartDate, 0, 140, TwColumnDisplay::kDateTime, 0},
    Column{item_names::kEndDate, 0, 140, TwColumnDisplay::kDateTime, 0},
    Column{item_names::kDayEvent, 0, 18, TwColumnDisplay::kCheck, Column::kFixed | Column::kHidden},
    Column{u"Location", 0, 200, TwColumnDisplay::kText, Column::kHidden},
    Column{u"Priority", 0, 30, TwColumnDisplay::kValueList, Column::kHidden},
    Column{u"Categories", 0, 70, TwColumnDisplay::kCategories, 0},
    Column{u"BusyType", 0, 60, TwColumnDisplay::kValueList, Column::kHidden},
    Column{u"AccessLevel", 0, 60, TwColumnDisplay::kValueList, Column::kHidden},
    Column{u"Participants", 0, 60, TwColumnDisplay::kEditText, Column::kHidden},
};

}  // namespace

// The start date goes in as the sort property, and it must be one of the columns above.
TwEventBrowserConfig::TwEventBrowserConfig() { SetDefaults(item_names::kTitle, item_names::kStartDate, kColumns); }

TwStructTable<TwEventBrowserConfig> TwEventBrowserConfig::Properties() { return {}; }

TwObjectClass* TwEventBrowserConfig::StaticDescriptor() { return GetRegisteredOptionClass<TwEventBrowserConfig>(); }

