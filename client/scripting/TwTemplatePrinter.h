// Prints a print template: the shared print context's shown days with their
// events ("days"), the tasks of its configuration ("tasks") or its selected
// items of the template's kind ("selection"), read through the calendar
// access of the context's configuration, drawn on the shared printer. A
// printer without a system printer writes PDF: the file is asked for first,
// and the closing message names it. Everything that goes wrong is shown to
// the user (texts 740, 7230 to 7234). GUI thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/binding/ustring.h"
#include "platform/tools/date_time.h"

struct TwPrintContextDescriptor;
struct TwUIConfiguration;

class TwTemplatePrinter {
public:
    // One item as a printout shows it.
    struct Item {
        binding::UString uid;
        binding::UString title;
        binding::UString location;
        binding::UString description;
        bool dayEvent = false;
        bool hasStart = false;
        bool hasEnd = false;
        bool hasDue = false;
        tools::DateTime start;
        tools::DateTime end;
        tools::DateTime due;
    };

    // True when the printout was written. url is the template's file URL.
    static bool Print(const binding::UString& url, const TwPrintContextDescriptor& context);
    // Makes Print the hook registry's template printer, over the shared
    // print context.
    static void Register();

    // The events (or tasks) of configuration as its cursor descriptor
    // selects them, in the session's time zone; false when the calendar
    // cannot be read (reason, when given, says why). With first and last
    // days given, the events are the occurrences that meet those days (a
    // repeated event once per occurrence).
    static bool ReadItems(const TwUIConfiguration& configuration, bool events, std::vector<Item>& out,
                          tools::Date first = {}, tools::Date last = {}, std::string* reason = nullptr);
};
