// What the server keeps of the user's own deliveries to other calendars that
// failed (an invitation, an answer, a cancellation): one still being retried
// becomes the note the windows' status line shows, one the server gave up
// on a box posted once. A connection context asks every kCheckPeriod; a
// server that keeps no such records is not asked again. GUI thread.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "core/values/TwPropertySetUpdate.h"

class LocalDataView;

class TwDeliveryNotices {
public:
    static constexpr uint32_t kCheckPeriod = 10000;  // ms
    // "$(WHAT)" is e.g. the invitation "Dentist"; "$(TO)" the recipient.
    static constexpr const char* kRetryingText =
        "$(WHAT) has not reached $(TO) yet ($(REASON)); the server tries again in $(SECONDS) s.";
    static constexpr const char* kGivenUpText =
        "$(WHAT) could not be delivered to $(TO): $(REASON). The server gave up after $(ATTEMPTS) attempt(s).";
    static constexpr const char* kLeftOutText =
        "$(COUNT) more failed deliveries are not listed: the server lists the latest $(LIMIT) of each sender.";

    // Reads the records through view and takes them. False when the server
    // keeps none; the view's container-missing mark is left as it was.
    bool Check(LocalDataView& view);
    // Takes the records: the note says the first retried delivery (and how
    // many more there are) and how many the server did not list past its
    // cap; each record given up that was not given up at the last take
    // posts a box. True when the note changed.
    bool Take(const TwPropertySetUpdateList& records);
    // Empty while nothing is retried.
    const std::string& GetNote() const { return note_; }

private:
    std::string note_;
    std::set<std::string> givenUp_;  // item and recipient of the last take's records given up
};
