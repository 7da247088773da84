// A seeded event of the view benchmarks and the records a server sends for
// a list of them.
#pragma once

#include <string>
#include <vector>

#include "client/session/TwClientDataView.h"
#include "core/values/TwPropertySetUpdate.h"
#include "platform/tools/date_time.h"
#include "tests/client/views/grab_event_records.h"

namespace bench {

// One seeded event as the server holds it.
struct SeededEvent {
    std::u16string uid;
    const char16_t* title = u"";
    tools::DateTime start, end;
    bool allDay = false;
    bool reminder = false;
    bool recurring = false;
    uint16_t busyType = 2;
};

// The events as the server sends them, then the end of the load.
inline TwPropertySetUpdateList SeededRecords(const std::vector<SeededEvent>& events) {
    TwPropertySetUpdateList list;
    for (const SeededEvent& e : events) {
        grab_records::Item item{e.uid.c_str(), e.title, e.start, e.end, e.allDay, e.busyType};
        item.reminder = e.reminder;
        item.recurring = e.recurring;
        const TwPropertySetUpdateList one = grab_records::Records({item});
        list.Append(*one.At(0));
    }
    list.Append()->Type = TwClientDataView::kLoadComplete;
    return list;
}

}  // namespace bench
