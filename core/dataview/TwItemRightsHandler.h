// The rights of one viewer on one owner's events or tasks. The viewer has
// full access to the calendar when he is its owner, one of the owner's
// designates or a super administrator; otherwise he sees items by the view
// levels the owner's record grants him and may change nothing. With full
// access he changes the owner's own items freely (their participants'
// calendars on this machine written with this server's host) except the
// answers of participants who answer from calendars of their own: only
// their replies set those, so no older list takes one back, and no
// delivered copy loses its owner's. In an item another
// calendar owns (a copy he was invited with) he changes only the per-user values, his
// own participant entry's State and Notes and, as the responsible
// participant of a task, its completion: what he may change is stored, and
// an update that asked for more is noted as refused, with the reason, in the
// thread's TwWriteRefusals, so its caller never hears of it as stored.
//
// The rights are computed when the handler is made and again whenever a
// user record changes (the owner's or the viewer's among them): the handler
// listens to the server's users for its whole life. Records are looked up by uid at each
// use and never kept, so a user purged meanwhile leaves nothing dangling.
//
// The interoperability account, which other calendars deliver as, is no
// administrator here: it writes only copies of items organised in another
// calendar, and only as their organiser's calendar delivers them (a request
// or cancel names the stored copy's organiser; a reply reaches only an item
// organised in this calendar, from one of its participants, and changes
// nothing there but that participant's answer). A server's own deliveries
// name an organiser who is another user of it; a peer's name one on that
// peer's server. Nothing is delivered into the account's own calendar.
//
// Threads: reads run on request workers while notices of the users arrive
// on the thread that changed them; rights_ is guarded by lock_, which is
// never held while calling out.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "core/dataview/TwRightsHandler.h"
#include "core/values/TwValueList.h"
#include "platform/binding/sequence.h"
#include "platform/binding/ustring.h"

class TwScheduleServer;
class TwStoredContainer;
struct TwParticipant;
struct TwResource;
struct TwScheduleItem;

class TwItemRightsHandler : public TwRightsHandler {
public:
    // View levels: 1 everything visible, 2 busy times only, 3 nothing.
    static constexpr uint16_t kViewAll = 1;
    static constexpr uint16_t kViewBusyTimes = 2;
    static constexpr uint16_t kViewNothing = 3;

    struct Rights {
        uint16_t viewPublic = kViewNothing;
        uint16_t viewConfidential = kViewNothing;
        uint16_t viewPrivate = kViewNothing;
        bool fullAccess = false;
        bool superAdministrator = false;
        bool mayRemoveForeignItems = false;
        // The viewer is the account other calendars deliver as.
        bool delivery = false;
    };

    // What a delivery asks of a stored item.
    enum class DeliveryKind { kRequest, kReply, kCancel };

    // resources is the server's stored users; containerName is "Events" or
    // "Tasks". Nothing is owned; server and resources outlive the handler.
    TwItemRightsHandler(TwScheduleServer* server, TwStoredContainer* resources, const binding::UString& containerName,
                        const binding::UString& ownerUid, const binding::UString& viewerUid);
    // Unregisters from the users.
    ~TwItemRightsHandler() override;

    // Users: a change of any record computes the rights again (a record may
    // take or leave the owner's or the viewer's uid). Items of the owner's
    // own calendar changed with full access are handed to Distribute.
    void ObjectChanged(TwObject* object, const TwPropertyValueList& previous,
                       const TwPropertyValueList& changed) override;
    void ObjectInserted(TwObject* object) override;
    void ObjectRemoved(TwObject* object) override;

    uint16_t GetAccessMode(TwObject* object) override;
    // Flags 2 marks a participant's reply that another calendar forwarded.
    [[nodiscard]] bool CheckUpdate(TwObject* object, TwPropertyValueList& values, uint16_t flags) override;
    void FilterValues(TwObject* object, TwPropertyValueList& values) override;
    bool MayInsert() override;
    bool MayRemove(TwObject* object) override;

    Rights GetRights() const;
    const binding::UString& GetContainerName() const { return containerName_; }

    // Who delivers through this handler when its viewer is the delivery
    // account: this server's own send thread (local), or a peer server that
    // logged in from peerHost.
    void SetDeliverer(bool local, const std::string& peerHost);
    // Why a delivery of the given kind may not write values (the delivered
    // item, handles resolved) over object (null: a new item); empty when it
    // may. Takes the server lock.
    binding::UString DeliveryRefusal(const TwObject* object, const TwPropertyValueList& values,
                                     DeliveryKind kind) const;

protected:
    // The delivery of an owner's own item to its participants' calendars
    // (current and previous participant lists, either may be null): request
    // 1 to every participant who wants calendar updates, cancel 3 to those
    // dropped or no longer wanting them, never to the owner's own calendar.
    // The messages join the TwSendBatch of the write (the same change heard
    // by other views joins it once); a change made with no batch open (not
    // through a rights filter) is not distributed.
    virtual void Distribute(TwScheduleItem& item, const TwValueList* current, const TwValueList* previous);
    // Reply 2 to the organiser of an item another calendar owns, carrying
    // only the viewer's changed entry with the calendar owner's address.
    virtual void SendReply(TwScheduleItem& item, const TwParticipant& entry);

private:
    // leaving: a record about to be removed, taken as gone already.
    void UpdateRights(const TwObject* leaving = nullptr);
    // The live record of uid; null when none.
    TwResource* FindRecord(const binding::UString& uid, const TwObject* leaving = nullptr) const;
    // The view level that applies to the item: 1, 2 or 3.
    static uint16_t ViewLevel(const TwObject* item, const Rights& rights);
    bool IsOwn(const TwObject* item) const;
    // Why a delivery whose sender (its organiser, or a reply's participant;
    // who names him in the reason) has the calendar URL url is not this
    // deliverer's to make; empty when it is.
    binding::UString SenderRefusal(const binding::UString& url, const char16_t* who) const;
    // Whether url names the calendar's owner on this server.
    bool NamesOwner(const binding::UString& url) const;
    // What a viewer with full access may write into an item another calendar
    // owns (or with a forwarded reply). False when a value that would have
    // changed the item was left out.
    [[nodiscard]] bool KeepParticipantValues(TwScheduleItem& item, TwPropertyValueList& values, uint16_t flags);
    // An owner's update of the participant list keeps the answers the item
    // holds of participants who answer from a calendar of their own: they
    // change only by those participants' replies. Who is on the list is the
    // writer's to say.
    void KeepParticipantsAnswers(const TwScheduleItem& item, TwPropertyValueList& values) const;
    // values' participant list merged with the item's (MergeParticipantLists,
    // without the list the writer read): answerIsTheirs picks, by the stored
    // entry, whose answer stays as stored.
    void MergeGivenParticipants(const TwScheduleItem& item, TwPropertyValueList& values,
                                const std::function<bool(const TwParticipant&)>& answerIsTheirs) const;
    // The participants' calendar URLs of an owner's update that name this
    // machine take the host this server writes (CanonicalizeScheduleHost).
    void CanonicalizeParticipantHosts(TwPropertyValueList& values) const;
    binding::UString OwnerEMail() const;
    // The shared values of item as a message carries them, times in UTC,
    // the organiser's address set to ownerEMail; with onlyEntry, the
    // participants are that entry alone.
    binding::Sequence MessageData(const TwScheduleItem& item, const binding::UString& ownerEMail,
                                  const TwParticipant* onlyEntry) const;

    TwScheduleServer* server_;       // not owned
    TwStoredContainer* resources_;   // not owned
    const binding::UString containerName_;
    const binding::UString ownerUid_;
    const binding::UString viewerUid_;
    mutable std::mutex lock_;
    Rights rights_;  // guarded by lock_
    bool localDeliverer_ = false;  // guarded by lock_
    std::string peerHost_;         // guarded by lock_
};
