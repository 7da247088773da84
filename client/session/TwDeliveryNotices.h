// What the server keeps of the user's own deliveries to other calendars that
// failed (an invitation, an answer, a cancellation): one still being retried
// becomes the note the windows' status line shows, one the server gave up
// on is told in a box once. What one look finds given up goes in one box,
// those of one item and reason as one line with their count, so an item
// sent to a thousand recipients who cannot be reached is one box, not a
// thousand. A connection context asks every kCheckPeriod; a server that
// keeps no such records is not asked again. GUI thread.
#pragma once

#include <cstddef>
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
    // "$(TO)" names the first few of them.
    static constexpr const char* kGivenUpManyText =
        "$(WHAT) could not be delivered to $(COUNT) recipients ($(TO)): $(REASON). The server gave up after "
        "$(ATTEMPTS) attempt(s) each.";
    static constexpr const char* kMoreRecipientsText = " and $(COUNT) more";
    static constexpr const char* kMoreNoticesText = "And $(COUNT) more deliveries given up.";
    // Recipients named in one line, and lines in one box.
    static constexpr size_t kNamedRecipients = 3;
    static constexpr size_t kMaxLines = 8;
    static constexpr const char* kLeftOutText =
        "$(COUNT) more failed deliveries are not listed: the server lists the latest $(LIMIT) of each sender.";

    // Reads the records through view and takes them. False when the server
    // keeps none; the view's container-missing mark is left as it was.
    bool Check(LocalDataView& view);
    // Takes the records: the note says the first retried delivery (and how
    // many more there are) and how many the server did not list past its
    // cap; the records given up that were not given up at the last take
    // post one box. True when the note changed.
    bool Take(const TwPropertySetUpdateList& records);
    // Empty while nothing is retried.
    const std::string& GetNote() const { return note_; }

private:
    std::string note_;
    std::set<std::string> givenUp_;  // item and recipient of the last take's records given up
};
