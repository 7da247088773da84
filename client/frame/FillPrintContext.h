// What every print of a window does before it prints: the print context
// takes the window's configuration, its shown dates (the first as the
// current day, today when none), the weeks of those dates and the shared
// printer's settings; missing standard templates are made first and the
// catalogue scanned again. False, after only the box of text 740, when the
// shared printer cannot be used.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/tools/date_time.h"

class TwPrintSource;
class TwPrintTemplateList;
struct TwPrintContextDescriptor;

bool FillPrintContext(TwPrintSource& source, TwPrintContextDescriptor& context, TwPrintTemplateList& list);

// The shown days, the current day and the current weeks of days; firstWeekDay
// counts from 1 (Monday).
void SetPrintDays(TwPrintContextDescriptor& context, const std::vector<tools::Date>& days, uint16_t firstWeekDay);
