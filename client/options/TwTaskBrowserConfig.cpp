/*
 * Supplies the task list's default columns and hands them to the inherited browser configuration
 * whenever a configuration is constructed. The class adds no properties to those of its base.
 */
#include "client/options/TwTaskBrowserConfig.h"

#include <array>

#include "client/options/RegisterOptionClasses.h"
#include "core/values/ItemPropertyNames.h"

namespace {

using Column = TwBrowserColumnDefault;
// Shared by the narrow marker and check columns, which are fixed and can be neither sorted nor
// grouped.
constexpr uint8_t kMark = Column::kFixed | Column::kNotSortable | Column::kNotGroupable;

// A property name does not identify a column: CompletionDate and CloseDate each occur twice, once
// as a check mark 18 wide and once as a date 60 wide. Only the first three rows lack kHidden.
constexpr std::array kColumns{
    Column{u"", TwTaskBrowserConfig::kMarkerTitle, 21, TwColumnDisplay::kMarker, kMark},
    Column{u"CompletionDate", TwTaskBrowserConfig::kCompletedTitle, 18, TwColumnDisplay::kCheck, kMark},
    Column{item_names::kTitle, 0, 200, TwColumnDisplay::kText, 0},
    Column{item_names::kStartDate, 0, 60, TwColumnDisplay::kDate, Column::kHidden},
    Column{u"DueDate", 0, 60, TwColumnDisplay::kDate, Column::kHidden},
    Column{u"CompletionDate", 0, 60, TwColumnDisplay::kDate, Column::kHidden},
    Column{u"CloseDate", 0, 60, TwColumnDisplay::kDate, Column::kHidden},
    Column{u"CloseDate", TwTaskBrowserConfig::kClosedTitle, 18, TwColumnDisplay::kCheck, kMark | Column::kHidden},
    Column{u"Priority", 0, 30, TwColumnDisplay::kValueList, Column::kHidden},
    Column{u"TaskState", 0, 60, TwColumnDisplay::kValueList, Column::kHidden},
    Column{u"Categories", 0, 60, TwColumnDisplay::kCategories, Column::kHidden},
    Column{u"CompletionPercentage", 0, 35, TwColumnDisplay::kValueList, Column::kHidden},
    Column{u"AccessLevel", 0, 60, TwColumnDisplay::kValueList, Column::kHidden},
    Column{u"Participants", 0, 60, TwColumnDisplay::kEditText, Column::kHidden},
};

}  // namespace

// The base is fully constructed by the time this body runs, so SetDefaults works on a complete
// object.
TwTaskBrowserConfig::TwTaskBrowserConfig() { SetDefaults(item_names::kTitle, item_names::kTitle, kColumns); }

TwStructTable<TwTaskBrowserConfig> TwTaskBrowserConfig::Properties() { return {}; }

TwObjectClass* TwTaskBrowserConfig::StaticDescriptor() { return GetRegisteredOptionClass<TwTaskBrowserConfig>(); }

