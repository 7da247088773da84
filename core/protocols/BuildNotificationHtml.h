// The HTML part of a notification mail: the template of the item's kind and
// method ("event" or "task", then "rq", "rp" or "ca", then ".htm") from the
// server's template folder, with the item's values in its placeholders:
// "${Name}" for a property, "${Name,Date}", "${Name,Time}",
// "${Name,LocalDate}" and "${Name,LocalTime}" for a date-time (local: in the
// item's time zone), and the web-calendar placeholder for the link to an
// outside web calendar (its name is the one stored templates use).
//
// The template is expanded in one pass: each placeholder is replaced once by
// its value, every value HTML-escaped (only the "<br>" between participants
// is markup), and inserted text is never scanned again, so item text that
// holds a placeholder stays as written. Placeholders that name nothing stay
// too. A missing template folder, template, code table or data view never
// fails: the part is empty, a code is written as a number, a time stays as
// stored (as it does when the data view refuses the conversion).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/remote/TwResourceCodeTableSet.h"
#include "core/remote/XRemoteScheduleDataView.h"
#include "core/values/TwObject.h"
#include "core/values/TwValueHolder.h"

// Placeholder names (the text between "${" and "}") and their HTML values.
using TwPlaceholderValues = std::map<std::string, std::string, std::less<>>;

// Largest template read; a larger file counts as unreadable.
inline constexpr size_t kMaxTemplateSize = 1u << 20;

// The filled template of the item's kind and method, as bytes. Date-times
// are converted through view, a data view of the server the item comes
// from; without one, through one of the process's service
// "kelvarn.schedule.DataView".
std::vector<uint8_t> BuildNotificationHtml(const TwResourceCodeTableSet* codeTables, uint16_t method,
                                           const TwObject& item, XRemoteScheduleDataView* view = nullptr);

// The template's file name for the item and method ("eventrq.htm" ...).
std::string NotificationTemplateName(const TwObject& item, uint16_t method);

// Fills text's placeholders from the item's properties (and the web-calendar
// placeholder from FillWebCalendarLink) in one pass; view as for BuildNotificationHtml.
void FillItemPlaceholders(const TwResourceCodeTableSet* codeTables, std::string& text, const TwObject& item,
                          XRemoteScheduleDataView* view = nullptr);

// Adds the placeholder values of one property: its name, holder and the
// item (for its time zone). view converts date-times into the item's zone;
// null leaves them as stored.
void FillPropertyPlaceholders(TwPlaceholderValues& values, const TwResourceCodeTableSet* codeTables,
                              XRemoteScheduleDataView* view, const std::string& name, const TwValueHolder& holder,
                              const TwObject& item);

// Sets the web-calendar placeholder to the link that adds the event to the
// outside web calendar, or to nothing: no address set, no event (a task), or
// an event that is private or confidential.
void FillWebCalendarLink(TwPlaceholderValues& values, const TwObject* event, XRemoteScheduleDataView* view);

// The web calendar's page ("https://host/path", the server setting
// WebCalendarAddress); empty (the default) turns the link off. False, nothing
// changed, for anything TwServerSettings::IsWebCalendarAddress refuses.
[[nodiscard]] bool SetWebCalendarAddress(std::string_view address);
std::string GetWebCalendarAddress();

// Replaces every search in text by replacement, resuming behind each
// inserted replacement (so a replacement holding search ends).
void ReplaceAll(std::string& text, std::string_view search, std::string_view replacement);
// The same with value made HTML text first.
void ReplaceAllHtml(std::string& text, std::string_view search, std::string_view value);
// Markup characters as character entities.
std::string HtmlText(std::string_view text);
// The decimal text of number, at least two digits.
void TwoDigits(std::string& out, uint16_t number);
// 1 "Mo" to 7 "Su"; empty for anything else.
void WeekDayCode(std::string& out, uint16_t day);
// Expands text's placeholders once, left to right, from values.
std::string ExpandPlaceholders(std::string_view text, const TwPlaceholderValues& values);
