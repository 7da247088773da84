// The note a notification mail carries through the mail spool (never sent),
// so that what becomes of it at the SMTP server reaches the user who sent
// it as a delivery problem: a retry, a refusal, or, once it went out, no
// problem any more.
#pragma once

#include <string>
#include <string_view>

#include "core/dataview/TwDeliveryProblem.h"

class TwDeliveryProblems;

namespace mail {
struct DeliveryOutcome;
}

// One line naming the sender's calendar, the item, the recipient, the
// method and the title of problem; a long title is cut so the line fits the
// spool's header. Empty when even that does not fit.
std::string FormatMailDeliveryNote(const TwDeliveryProblem& problem);
// The fields back; false for a line that is not such a note.
bool ParseMailDeliveryNote(std::string_view note, TwDeliveryProblem& out);
// Keeps outcome of a mail with such a note in problems: a retry or a
// refusal for its sender, a message sent clears what was kept.
void KeepMailDeliveryOutcome(TwDeliveryProblems& problems, const mail::DeliveryOutcome& outcome);
