// What becomes of the client's own mail (the reminder mail, the item mail)
// at the SMTP server, told to the user as the server's failed deliveries
// are: a message the server cannot take now is said in the windows' status
// line with the reason and when it is tried again, one refused for good in a
// box with the reason, and a message that went out takes its line back.
// The delivery hands each outcome over on its own thread; it is posted to
// the GUI thread and taken there while these notices live. GUI thread.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/mail/smtp_delivery.h"

class TwClientMailNotices : public std::enable_shared_from_this<TwClientMailNotices> {
public:
    // "$(TITLE)" is the mail's subject, "$(TO)" its recipient.
    static constexpr const char* kRetryingText =
        "The mail \"$(TITLE)\" has not reached $(TO) yet ($(REASON)); it is tried again in $(SECONDS) s.";
    static constexpr const char* kRefusedText = "The mail \"$(TITLE)\" could not be delivered to $(TO): $(REASON).";

    // The listener for the delivery: posts each outcome to these notices,
    // dropped once they are gone. Any thread.
    mail::DeliveryListener MakeListener();
    // One outcome: a retry becomes (or stays) the note, a refusal posts a
    // box and, as a message sent, takes that message's note back.
    void Take(const mail::DeliveryOutcome& outcome);
    // The first mail being tried again (and how many more there are);
    // empty while none is.
    const std::string& GetNote() const { return note_; }

private:
    // Tells the windows' status lines that the note changed.
    static void TellNoteChanged();

    std::vector<std::pair<std::string, std::string>> retrying_;  // the mail's key and its line, oldest first
    std::string note_;
};
