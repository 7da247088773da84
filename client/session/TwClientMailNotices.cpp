/*
 * Turns delivery outcomes into a status note or a message box. The listener posts each outcome to
 * the GUI thread, where Take updates the list of mails being retried and rebuilds the note from
 * it; only a changed note is announced to the server connections.
 */
#include "client/session/TwClientMailNotices.h"

#include <algorithm>
#include <chrono>
#include <string>

#include "client/session/FillField.h"
#include "client/session/PostMessageBox.h"
#include "client/session/TwClientSession.h"
#include "client/session/TwServerConnection.h"
#include "platform/gui/application.h"
#include "platform/gui/message_box.h"

namespace {

std::string Describe(const char* form, const mail::DeliveryOutcome& outcome) {
    std::string text = form;
    (void)FillField(text, "TITLE", outcome.note);
    (void)FillField(text, "TO", outcome.recipient);
    (void)FillField(text, "REASON", outcome.why);
    // Rounded up, so a wait of 200 ms reads as 1 s and not 0 s, and 1500 ms as 2 s.
    const auto seconds = std::chrono::ceil<std::chrono::seconds>(outcome.retry).count();
    (void)FillField(text, "SECONDS", std::to_string(seconds));
    return text;
}

}  // namespace

mail::DeliveryListener TwClientMailNotices::MakeListener() {
    // Holds a weak reference, so a listener still set does not keep the notices alive. The object
    // must be owned by a shared_ptr, or the reference is empty and each outcome is dropped.
    return [weak = weak_from_this()](const mail::DeliveryOutcome& outcome) {
        (void)gui::Application::PostUserEvent([weak, outcome](uint32_t) {
            if (const std::shared_ptr<TwClientMailNotices> notices = weak.lock()) notices->Take(outcome);
        });
    };
}

void TwClientMailNotices::Take(const mail::DeliveryOutcome& outcome) {
    // Two mails of one title to one recipient share a line: either is news.
    const std::string key = outcome.note + "\n" + outcome.recipient;
    const auto it = std::find_if(retrying_.begin(), retrying_.end(), [&key](const auto& kept) { return kept.first == key; });
    switch (outcome.kind) {
        case mail::DeliveryOutcome::Kind::kRetried:
            if (it != retrying_.end()) {
                // Replaced in place: the mail keeps its position, and the front stays the one
                // waiting longest.
                it->second = Describe(kRetryingText, outcome);
            } else {
                retrying_.emplace_back(key, Describe(kRetryingText, outcome));
            }
            break;
        case mail::DeliveryOutcome::Kind::kRefused:
            (void)PostMessageBox(gui::kMessageWarning, Describe(kRefusedText, outcome));
            [[fallthrough]];
        case mail::DeliveryOutcome::Kind::kSent:
            // A mail sent or refused at its first attempt has no entry to remove.
            if (it != retrying_.end()) retrying_.erase(it);
            break;
    }
    std::string note = retrying_.empty() ? std::string() : retrying_.front().second;
    // With three mails waiting, the first one's line is followed by " (2 more not sent yet)".
    if (retrying_.size() > 1) note += " (" + std::to_string(retrying_.size() - 1) + " more not sent yet)";
    if (note == note_) return;
    // Stored before the announcement, so a listener that asks for the note gets the new one.
    note_ = std::move(note);
    TellNoteChanged();
}

void TwClientMailNotices::TellNoteChanged() {
    TwClientSession* session = TwClientSession::GetIfExists();
    if (session == nullptr) return;
    // A copy: a listener told may change the connections.
    const std::vector<std::shared_ptr<TwServerConnection>> connections = session->GetServerConnections();
    for (const std::shared_ptr<TwServerConnection>& connection : connections) {
        if (connection) connection->TellDeliveryNoteChanged();
    }
}
