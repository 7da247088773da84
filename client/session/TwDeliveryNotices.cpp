/*
 * Tells the user about calendar messages that could not be delivered. Check queries the problem
 * records through a view and passes them to Take, which splits them into deliveries given up, told
 * in one message box, and deliveries still being retried, summed up in a note. Between calls
 * givenUp_ remembers which failures were already told and note_ holds the current note. Take's
 * result says whether that note changed, Check's whether the server has the container.
 */
#include "client/session/TwDeliveryNotices.h"

#include <map>
#include <utility>
#include <vector>

#include "client/session/FillField.h"
#include "client/session/LocalDataView.h"
#include "client/session/PostMessageBox.h"
#include "core/dataview/TwDeliveryProblems.h"
#include "core/remote/TwScheduleUrl.h"
#include "core/remote/XScheduleWriteContainer.h"
#include "core/values/TwPropertyLists.h"
#include "core/values/TwValueHolder.h"
#include "platform/gui/message_box.h"

namespace {

using binding::UString;

// A property that is missing or not text reads as an empty string, so the messages can be built
// from incomplete records.
std::string TextOf(const TwPropertySetUpdate& record, const char16_t* name) {
    UString text;
    const TwValueHolder* held = FindPropertyValueByName(record.Values, UString(name));
    return held != nullptr && ExtractUString(*held, text) ? binding::Narrow(text) : std::string();
}

uint16_t NumberOf(const TwPropertySetUpdate& record, const char16_t* name) {
    uint16_t number = 0;
    const TwValueHolder* held = FindPropertyValueByName(record.Values, UString(name));
    if (held != nullptr) (void)ExtractUInt16(*held, number);
    return number;
}

bool IsGivenUp(const TwPropertySetUpdate& record) {
    bool givenUp = false;
    const TwValueHolder* held = FindPropertyValueByName(record.Values, UString(TwDeliveryProblems::kGivenUp));
    // A record without a readable flag counts as not given up and is therefore handled as a retry.
    return held != nullptr && ExtractBool(*held, givenUp) && givenUp;
}

uint32_t LeftOutOf(const TwPropertySetUpdate& record) {
    uint32_t count = 0;
    const TwValueHolder* held = FindPropertyValueByName(record.Values, UString(TwDeliveryProblems::kLeftOut));
    if (held != nullptr) (void)ExtractUInt32(*held, count);
    return count;
}

// The login of a calendar URL, with its server when it names one.
std::string RecipientOf(const std::string& url) {
    UString host, port, user, path;
    // A URL that does not parse or names no user is shown unchanged.
    if (!ParseScheduleUrl(binding::Wide(url), host, port, user, path) || user.IsEmpty()) return url;
    std::string out = binding::Narrow(user);
    // The server is added only when the URL has a port: user "u", host "h" and port "80" give "u
    // at h:80", without a port just "u".
    if (!port.IsEmpty()) out += " at " + binding::Narrow(host) + ":" + binding::Narrow(port);
    return out;
}

std::string WhatOf(const TwPropertySetUpdate& record) {
    const std::string title = "\"" + TextOf(record, TwDeliveryProblems::kTitle) + "\"";
    // Any method other than a reply or a cancellation is worded as an invitation.
    switch (NumberOf(record, TwDeliveryProblems::kMethod)) {
        case TwSendKind::kReply: return "Your answer to " + title;
        case TwSendKind::kCancel: return "The cancellation of " + title;
        default: return "The invitation " + title;
    }
}

// One set of fields serves both the text for a single failed delivery and the retry note.
std::string Describe(const TwPropertySetUpdate& record, const char* pattern) {
    std::string text = pattern;
    (void)FillField(text, "WHAT", WhatOf(record));
    (void)FillField(text, "TO", RecipientOf(TextOf(record, TwDeliveryProblems::kRecipient)));
    (void)FillField(text, "REASON", TextOf(record, TwDeliveryProblems::kReason));
    (void)FillField(text, "SECONDS", std::to_string(NumberOf(record, TwDeliveryProblems::kRetryTimeout)));
    (void)FillField(text, "ATTEMPTS", std::to_string(NumberOf(record, TwDeliveryProblems::kAttempts)));
    return text;
}

// Those of one item, kind of message, reason and number of attempts, in the
// order first met.
struct GivenUpGroup {
    // Points into the record list given to Take, so a group must not outlive that list.
    const TwPropertySetUpdate* first = nullptr;
    std::vector<std::string> recipients;
};

std::string DescribeGroup(const GivenUpGroup& group) {
    // A single recipient gets the same wording as a lone record, without a count.
    if (group.recipients.size() == 1) return Describe(*group.first, TwDeliveryNotices::kGivenUpText);
    std::string named;
    for (size_t i = 0; i < group.recipients.size() && i < TwDeliveryNotices::kNamedRecipients; ++i) {
        named += (i == 0 ? "" : ", ") + group.recipients[i];
    }
    // Recipients past the limit are only counted: with a limit of 3, five recipients would give
    // three names and a count of 2.
    if (group.recipients.size() > TwDeliveryNotices::kNamedRecipients) {
        std::string more = TwDeliveryNotices::kMoreRecipientsText;
        (void)FillField(more, "COUNT", std::to_string(group.recipients.size() - TwDeliveryNotices::kNamedRecipients));
        named += more;
    }
    std::string text = TwDeliveryNotices::kGivenUpManyText;
    (void)FillField(text, "WHAT", WhatOf(*group.first));
    (void)FillField(text, "COUNT", std::to_string(group.recipients.size()));
    (void)FillField(text, "TO", named);
    (void)FillField(text, "REASON", TextOf(*group.first, TwDeliveryProblems::kReason));
    (void)FillField(text, "ATTEMPTS", std::to_string(NumberOf(*group.first, TwDeliveryProblems::kAttempts)));
    return text;
}

// One text for every group: a line each, past kMaxLines the count of the
// deliveries left out.
std::string DescribeGroups(const std::vector<GivenUpGroup>& groups) {
    std::string text;
    size_t left = 0;
    for (size_t i = 0; i < groups.size(); ++i) {
        if (i < TwDeliveryNotices::kMaxLines) {
            text += (i == 0 ? "" : "\n\n") + DescribeGroup(groups[i]);
        } else {
            // Counts deliveries, not groups: two groups left out with 2 and 3 recipients add 5.
            left += groups[i].recipients.size();
        }
    }
    if (left > 0) {
        std::string more = TwDeliveryNotices::kMoreNoticesText;
        (void)FillField(more, "COUNT", std::to_string(left));
        text += "\n\n" + more;
    }
    return text;
}

}  // namespace

bool TwDeliveryNotices::Check(LocalDataView& view) {
    const bool wasMissing = view.IsContainerMissing();
    // The flag is cleared so that after the query it speaks for this container alone; the earlier
    // value is put back afterwards for the view's other users.
    view.SetContainerMissing(false);
    TwPropertySetUpdateList records;
    view.query(records, UString(TwDeliveryProblems::kPath), UString(), TwPropertySetQuery(), TwPropertyNameList());
    const bool offered = !view.IsContainerMissing();
    view.SetContainerMissing(wasMissing);
    // Without the container Take is not called, so the note and the remembered failures stay as
    // they were.
    if (offered) (void)Take(records);
    return offered;
}

bool TwDeliveryNotices::Take(const TwPropertySetUpdateList& records) {
    std::string note;
    size_t retried = 0;
    uint64_t leftOut = 0;
    std::set<std::string> givenUp;
    std::vector<GivenUpGroup> groups;
    std::map<std::string, size_t> groupAt;
    for (uint16_t i = 0; i < records.Count(); ++i) {
        const TwPropertySetUpdate& record = *records.At(i);
        // Added before the Uid test, since a record that carries only the count is skipped there.
        // The 64-bit sum has room for a 32-bit count from every record.
        leftOut += LeftOutOf(record);
        // A record of the count alone names no delivery.
        if (record.Uid.IsEmpty()) continue;
        if (IsGivenUp(record)) {
            const std::string recipient = TextOf(record, TwDeliveryProblems::kRecipient);
            // A failure is known by item and recipient together, so a further recipient of the
            // same item is still told.
            std::string key = binding::Narrow(record.Uid) + "\n" + recipient;
            if (!givenUp_.contains(key)) {
                const std::string kind = binding::Narrow(record.Uid) + "\n" +
                                         std::to_string(NumberOf(record, TwDeliveryProblems::kMethod)) + "\n" +
                                         TextOf(record, TwDeliveryProblems::kTitle) + "\n" +
                                         TextOf(record, TwDeliveryProblems::kReason) + "\n" +
                                         std::to_string(NumberOf(record, TwDeliveryProblems::kAttempts));
                // The map holds positions in groups, which stay valid as the vector grows. A new
                // kind gets the current size, the index of the group pushed next.
                const auto [at, fresh] = groupAt.try_emplace(kind, groups.size());
                if (fresh) groups.push_back({&record, {}});
                groups[at->second].recipients.push_back(RecipientOf(recipient));
            }
            // Kept also for failures told earlier: this set replaces the old one below, and a key
            // left out would be told again next time.
            givenUp.insert(std::move(key));
        } else if (retried++ == 0) {
            // Only the first retried record is described; later ones just raise the count.
            note = Describe(record, kRetryingText);
        }
    }
    // Groups arise only from failures not remembered from the previous call, so an unchanged list
    // of problems brings up no second box.
    if (!groups.empty()) (void)PostMessageBox(gui::kMessageWarning, DescribeGroups(groups));
    // The described record is not counted again: three retries give "(2 more not delivered yet)".
    if (retried > 1) note += " (" + std::to_string(retried - 1) + " more not delivered yet)";
    if (leftOut > 0) {
        std::string more = kLeftOutText;
        (void)FillField(more, "COUNT", std::to_string(leftOut));
        (void)FillField(more, "LIMIT", std::to_string(TwDeliveryProblems::kMaxRecordsPerSender));
        note += (note.empty() ? "" : " ") + more;
    }
    // Replaced, not merged, so a failure that has left the records is forgotten. This must come
    // before the return below, which is taken whenever the note is unchanged.
    givenUp_ = std::move(givenUp);
    if (note == note_) return false;
    note_ = std::move(note);
    return true;
}
