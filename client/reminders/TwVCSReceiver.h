// The vCalendar mail receiver: watches the in-trays of the receive options
// and brings the schedule mail of a server ("<!>" titles, a multipart/mixed
// body whose last part is text/x-vCalendar) into the user's calendar, one
// message at a time in arrival order. Every taken message is then filed as
// read in cur/; messages not taken stay in new/; a message the in-tray
// refuses (too large, too many parts or header lines) is set aside in its
// refused/ folder so it is not read again; no file is deleted.
//
// A file that arrives is only queued; the queue is worked one message a
// turn, each read once on the in-tray's worker, so a full in-tray never
// holds the window for more than one message.
//
// A title proves nothing: the import takes a request or cancel only from
// the item's organiser and a reply only from its one participant, as the
// sender address has it, and only into the logged-in user's own calendar.
// The sender is the From address, and only when the message's Sender and
// Return-Path headers, where it has them, name it too; beyond that the
// receiver trusts the mail system that delivered into the in-tray. A Date
// more than a day ahead counts as the time of arrival, so it cannot hold
// back later versions. GUI thread only.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "client/options/TwReceiveProtocolOptions.h"
#include "client/reminders/TwInTrayList.h"
#include "client/reminders/TwReceivedItemStamp.h"
#include "client/session/TwMailReceiver.h"
#include "platform/binding/ustring.h"
#include "platform/tools/date_time.h"

namespace mail {
struct MaildirMessage;
enum class ReadOutcome;
}

class TwVCSReceiver final : public TwMailReceiver {
public:
    // The title prefix of schedule mail.
    static constexpr char kTitlePrefix[] = "<!>";

    TwVCSReceiver();
    ~TwVCSReceiver() override;

    void SetReceiveOptions(const TwReceiveProtocolOptions& options) override;
    const TwReceiveProtocolOptions& GetReceiveOptions() const override { return options_; }

    // The in-tray with that URL, searched from the end, or null.
    TwInTray* FindInTray(const binding::UString& url) const;
    size_t GetInTrayCount() const { return trays_.GetCount(); }

    // A file arrived in tray's new/: queued, read when its turn comes.
    void OnFolderEvent(TwInTray& tray, const std::string& name);
    // The first queued message was read: imports it when it is schedule
    // mail and reads the next.
    void ProcessCurrentMessage(mail::ReadOutcome outcome, mail::MaildirMessage& message, const std::string& why);
    // Forgets every queued message; their files stay in new/.
    void DropQueue();
    size_t GetQueueLength() const { return queue_.size(); }

    // True when the item may be imported: no stamp of that item and sender
    // is later than created; the stamp then holds created.
    bool AcceptIfNewer(const binding::UString& itemUid, const binding::UString& sender,
                       const tools::DateTime& created);

private:
    struct Queued {
        TwInTray* tray;
        std::string name;
    };

    // Reads the first queued message on its in-tray's worker.
    void OpenCurrent();
    // Sets a refused message aside, or imports schedule mail and files it.
    void Take(const Queued& head, mail::ReadOutcome outcome, mail::MaildirMessage& message, const std::string& why);
    // Deletes the in-trays of the slots and forgets their queued messages.
    void RemoveInTrays(size_t start, size_t count);
    // The vCalendar data of a taken message into the default environment.
    void Import(const std::vector<uint8_t>& data, const mail::MaildirMessage& message);

    TwInTrayList trays_;
    TwReceiveProtocolOptions options_;
    std::deque<Queued> queue_;
    std::vector<TwReceivedItemStamp> stamps_;
};
