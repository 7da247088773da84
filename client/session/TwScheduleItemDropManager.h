// What a drop target of the client takes from dropped data: participants
// (rows of the configured address book, user component URLs, mail URLs),
// links (bookmarks, file names) and a title (plain text). The owner loads
// the item's participants and links, lets the manager judge a drag
// (QueryDrop) and take a drop (ExecuteDrop), and copies the lists and the
// title back into the item when Modified is set.
//
// Dropped data is untrusted: URLs become participants and links as data
// only; address-book rows are read only from the configured address book,
// opened read-only, by one read-only statement, with the row numbers and
// the rows taken capped.
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/items/TwAttachment.h"
#include "core/items/TwLink.h"
#include "core/items/TwParticipant.h"
#include "core/values/TwStruct.h"
#include "core/values/TwStructClass.h"
#include "core/values/TwStructList.h"
#include "platform/binding/ustring.h"

namespace gui {
class DropEvent;
struct DropEntry;
}

struct TwScheduleItemDropManager : TwStruct<TwScheduleItemDropManager> {
    static constexpr const char16_t* kClassName = u"TwScheduleItemDropManager";
    static constexpr uint32_t kClassVersion = 0;
    static TwStructTable<TwScheduleItemDropManager> Properties();

    // AcceptedKinds bits; 2 is not consulted here.
    static constexpr uint16_t kAcceptLinks = 1;
    static constexpr uint16_t kAcceptParticipants = 4;
    static constexpr uint16_t kAcceptTitle = 8;
    // The title when a drop gave none.
    static constexpr uint16_t kDefaultTitle = 612;
    // At most this many row numbers are read from one entry, and this many
    // rows taken from it.
    static constexpr size_t kMaxRowNumbers = 1000;
    static constexpr size_t kMaxRows = 1000;

    explicit TwScheduleItemDropManager(uint16_t acceptedKinds = 15) : AcceptedKinds(acceptedKinds) {}

    // True when the dragged data holds something this manager would take;
    // may set the event's action (link for participants and links, copy
    // for a title).
    bool QueryDrop(gui::DropEvent& event);
    // True when something was taken; the lists and the title hold it.
    bool ExecuteDrop(gui::DropEvent& event);

    // A user component URL with a calendar URL, or a mail URL, becomes a
    // participant (invited); false for anything else.
    bool AddParticipantFromUrl(const binding::UString& address);
    // Appends the participant unless an equal one is listed; Modified then.
    void AddParticipant(const binding::UString& name, const binding::UString& mail,
                        const binding::UString& calendarUrl, bool invite);
    // The last link of that name gets url (Modified when the URL changed);
    // else a new link is appended (Modified).
    void AddLink(const binding::UString& name, const binding::UString& url);
    void GetLinks(TwLinkList& out) const;
    void SetLinks(const TwLinkList& links);

    // The entry's rows come from the configured address book.
    static bool CheckAddressBookSource(const gui::DropEntry& entry);

    TwParticipantList Participants;
    TwAttachmentList Attachments;
    TwLinkList Links;
    binding::UString Title;

    uint8_t Modified = 0;
    uint8_t Disabled = 0;
    uint16_t AcceptedKinds;

private:
    enum class RowResult { kDone, kFailedBeforeTaken };
    // Appends the participants of the entry's rows; sets taken when a row
    // added one.
    RowResult TakeRows(const gui::DropEntry& entry, bool& taken);
};

// The initialised class descriptor.
inline TwObjectClass* GetTwScheduleItemDropManagerClass() { return TwScheduleItemDropManager::Class(); }
