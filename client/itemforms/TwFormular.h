// The item form: the frame component of ".component:tw/formular" URLs
// ("type", "calendaruid", "uid"). It makes the content of the item type,
// follows the item through a client data view filtered by its Uid, hands
// every version the server delivers to the content, and writes the user's
// changes back as one change record of the differing properties. There is
// no save command: contents store when the focus leaves an edited control,
// the form when it switches to another item and when it closes.
//
// No version takes back what the user typed, and nothing the user typed is
// stored over a newer value unasked. The form knows each field the user
// edited and not yet stored, and the value it was read from. A version that
// leaves such a field as read keeps the edit; one that holds the user's own
// value ends it; one that holds another value of it (another writer's,
// online or found when the client is back after the server was away) is
// shown beside the user's own in a question which of the two to keep, and
// the field is stored only once the user chose his. The participant list is
// merged entry by entry instead: who the user added or took off, and what
// he changed of an entry, over the newer list with its answers. A version
// that merely echoes an earlier store, or comes before it, changes nothing
// the form stored.
//
// A form keeps the calendar of its first URL: a URL of another type or
// another calendar is not taken over (the frame makes a new form). When the
// item goes away on the server, or the query finds nothing, the form gives
// way to ".component:tw/noselection" in its frame (or, in a window without a
// main frame holding a component, closes the window); the frame may delete
// the form on that call, so nothing runs after it. An edit not yet stored of
// an item that went away (online, or found gone when the server is back) is
// not dropped: it is posted in a box that stores the item with it as a new
// item, copies it, or lets it go, as the user chooses.
//
// Over occurrences a single event is named by its uid and a repeated one by
// the id of an occurrence, so an edit that makes the event repeated (or
// single, or moves its first occurrence) takes it out of the form's query.
// The form then asks once more for the event under the id it has now (its
// first occurrence from the shown start, or its plain uid) and goes on
// showing it as the same item; only when that finds nothing does it give way.
//
// Failures: a store that the data view refuses (or that finds no data view)
// throws from StoreItem; every store the form or its contents start on
// their own goes through StoreItemOrTell, which shows our message and
// leaves the edit in the item object for the next store. Those stores run
// inside focus handlers, data-view deliveries and the destructor, so the
// message is posted and shown once the stack has unwound, once for an edit
// however often it fails again, and taken down when the edit is stored.
// Questions are posted the same way. Before the program quits the edit is
// stored once more; when that fails too, the quit asks the user whether to
// wait for the server or to quit without it, and only then does the form
// let go of it. GUI thread.
#pragma once

#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "client/frame/TwFrameComponent.h"
#include "client/session/PostedMessageBox.h"
#include "client/session/TwDataViewListener.h"
#include "client/session/TwKeyValueList.h"
#include "client/session/TwMainThreadCall.h"
#include "core/values/TwObject.h"
#include "core/values/TwPropertySetUpdate.h"
#include "core/values/TwPropertyValue.h"
#include "platform/binding/ustring.h"
#include "platform/gui/window.h"
#include "platform/gui/window_handler.h"

class TwClientDataView;
class TwFormularContent;
class TwItemController;

class TwFormular final : public TwFrameComponent, public TwDataViewListener {
public:
    using UString = binding::UString;

    static constexpr const char16_t* kPattern = u".component:tw/formular*";
    static constexpr const char16_t* kNoSelection = u".component:tw/noselection";
    static constexpr const char16_t* kClose = u".rox:tw/close";
    static constexpr const char16_t* kTypeArgument = u"type";
    static constexpr const char16_t* kCalendarArgument = u"calendaruid";
    static constexpr const char16_t* kUidArgument = u"uid";
    static constexpr uint32_t kWindowStyle = 0x540;
    // The operator word "equal" of the Uid filter.
    static constexpr uint16_t kEqual = 2;
    // Shown when a store fails.
    static constexpr uint16_t kStoreFailedText = 3680;
    // Shown when the item's query cannot be made.
    static constexpr uint16_t kUnreadableText = 3953;
    // Asks which of two values of a field to keep.
    static constexpr uint16_t kConflictText = 3682;
    // Offers the unstored edit of a removed item.
    static constexpr uint16_t kRemovedText = 3683;
    // Shown when that edit could not be stored as a new item.
    static constexpr uint16_t kStoreAsNewFailedText = 3684;
    // What the newer values question says of each field, before its value.
    static constexpr const char* kNowStoredLabel = "now stored: ";
    static constexpr const char* kYoursLabel = "yours: ";
    // Why a quit waits while that question is open.
    static constexpr const char* kNewerValuesWaitText =
        "another change of a field you edited was stored meanwhile: choose which value to keep first";
    // The buttons of those questions.
    static constexpr const char* kKeepMineButton = "Keep Mine";
    static constexpr const char* kTakeTheirsButton = "Use Theirs";
    static constexpr const char* kStoreAsNewButton = "Store as New Item";
    static constexpr const char* kCopyButton = "Copy Changes";
    static constexpr const char* kDiscardButton = "Discard";

    TwFormular(TwFrame& frame, const UString& url);
    // Stores pending changes (a failure is shown later), then lets go of the
    // controller, the content, the data view and the loaded item.
    ~TwFormular() override;

    static std::unique_ptr<TwFrameComponent> Create(TwFrame& frame, const UString& url);

    UString GetClassName() const override { return u"Formular"; }
    gui::Window GetWindow() const override { return window_; }
    bool QueryClose() override { return true; }
    // The pending edit goes to the server; when that fails it stays in the
    // item object and the reason is given: a server that cannot be reached,
    // or one that refused the change.
    StoreOutcome StoreBeforeQuit(std::string& reason) override;
    // The form's end stores nothing.
    void DiscardUnstored() override { discarded_ = true; }
    // True when url shows an item of the content's type in the same
    // calendar: the form follows the new uid and keeps its content.
    bool LoadURL(const UString& url) override;
    UString GetURL() const override { return arguments_.GetUrl(); }

    void DataViewChanged(TwClientDataView* view, TwObject* item, uint32_t kind) override;

    // Sends the properties in which the content's item differs from the
    // last server version; nothing when none differs. Throws the data
    // view's exception; without a data view a binding exception.
    void StoreItem();
    // StoreItem; a failure is shown to the user on a later turn. False when
    // it failed.
    bool StoreItemOrTell();

    // An item type's creator hands its content here (once, while the form
    // is being made).
    void AdoptContent(std::unique_ptr<TwFormularContent> content);
    std::unique_ptr<TwFormularContent> TakeCreatedContent();

    const TwKeyValueList& GetArguments() const { return arguments_; }
    const UString& GetUid() const { return uid_; }
    const UString& GetCalendarUid() const { return calendarUid_; }
    const UString& GetItemKey() const { return itemKey_; }
    TwFormularContent* GetContent() const { return content_.get(); }
    TwClientDataView* GetDataView() const { return dataView_; }
    TwItemController* GetItemController() const { return itemController_.get(); }
    const TwObject* GetLoadedItem() const { return loaded_.get(); }

private:
    class WindowHandler final : public gui::WindowHandler {
    public:
        explicit WindowHandler(TwFormular& owner) : owner_(owner) {}
        void OnResize() override;
        bool OnEvent(const gui::Event& event) override;

    private:
        TwFormular& owner_;
    };

    // A field the user edited and has not stored: the value the edit was
    // read from, and a newer one the user has not yet been asked about.
    struct Edit {
        TwPropertyValue base;
        std::optional<TwPropertyValue> newer;
    };

    void OpenDataView();
    void CloseDataView();
    // refilled: the version of the shown item read again after the data
    // view was reset (the client is back after the server was away).
    void ItemArrived(TwObject& item, bool isNew, bool refilled);
    // What a version does to the edited field value names: a value to set
    // into the content (appended to into), nothing (the edit stays), or a
    // newer value to ask about.
    void WeighEditedField(const TwPropertyValue& arrived, const TwPropertyValueList& mine, TwPropertyValueList& into);
    // Notes the value each newly edited field was read from, and forgets
    // the fields no longer edited.
    void NoteEdits();
    void ItemRemoved();
    // Queries the shown event again under the id its edited version has
    // over occurrences; false when the form does not show occurrences or
    // was already following.
    bool FollowItem();
    void MakeItemController();
    void NothingFound();
    // Opens the empty form in the form's own frame; the frame may delete
    // the form on this call.
    void GiveWay();
    void PlaceContentWindow();
    // The content's Commit; a failing store is shown.
    void CommitOrTell();
    // Posts our message unless one is waiting already, or one told already
    // that the server cannot be reached.
    void TellStoreFailed(const std::exception& failure);
    UString FindKey(const TwObject& item) const;
    // The content's values that differ from the last server version (Of:
    // those of mine, a copy of the content's item object).
    void GetChangedValues(TwPropertyValueList& out) const;
    void GetChangedValuesOf(const TwObject& mine, TwPropertyValueList& out) const;
    // Those of them not stored already: a store's own version may come back
    // later, or never when the server goes first.
    void GetUnstoredValues(TwPropertyValueList& out) const;
    void GetUnstoredValuesOf(const TwObject& mine, TwPropertyValueList& out) const;
    // What a store that went through ends: the values wait for their own
    // version, their edits end, a box about the server being away goes.
    void StoreSucceeded(const TwPropertyValueList& values);
    // The newer values of edited fields and the user's own, with what
    // storing his needs once the form is gone; defined in the source.
    struct NewerValuesQuestion;
    bool HasNewerValues() const;
    // The question about the fields with newer values, mine holding the
    // user's.
    void MakeNewerValuesQuestion(NewerValuesQuestion& out, const TwObject& mine);
    // After a store refused as changed meanwhile: the values the server
    // holds now of the fields edited, as newer ones where they differ from
    // what the user read and from his own (mine holding them).
    void NoteNewerValues(const TwObject& mine);
    // The value of a field an edit of it stands on: the one read when the
    // edit began, else one this form stored, else the last version's.
    const TwPropertyValue* ReadValueOf(const UString& name);
    // Asks which value to keep of each field with a newer one (posted).
    void AskAboutNewerValues();
    // The form leaves its item (mine holding the user's values) with a
    // question open: it is asked once the form is gone, and the user's
    // values stored without it.
    void PostOpenQuestion(const TwObject& mine);
    // True when the user keeps his own values.
    static bool AskKeepMine(const NewerValuesQuestion& question);
    static void StoreMineAlone(const NewerValuesQuestion& question);
    // The unstored edit of an item that went away, in its box (posted; the
    // box needs nothing of the form). Once per edit.
    void KeepEditOfRemovedItem();
    void PostRemovedEdit(const TwObject& item, const TwPropertyValueList& unstored);
    // After a refused store: whether the item is still on the server (true
    // when that cannot be told).
    bool IsItemStillStored() const;
    // The shown item's values of names as the server holds them now; false
    // when it could not be asked. A server that cannot be reached may
    // answer nothing: asked right after it answered a store.
    bool ReadStored(const TwPropertyNameList& names, TwPropertySetUpdateList& found) const;

    TwKeyValueList arguments_;
    TwObject::Ptr loaded_;  // the last server version, assigned in place
    // Values of the item stored since, until a version holding them arrives.
    TwPropertyValueList stored_;
    // Values of stores the server refused: a server that took a change into
    // memory before its commit failed shows it and then takes it back, and
    // neither version is the stored one.
    TwPropertyValueList refused_;
    // The fields edited and not stored, by property name.
    std::map<UString, Edit> edits_;
    TwPropertyValueList readValues_;  // the last version's values, as ReadValueOf read them
    TwObject::Ptr refusedEdit_;       // the item object of the last store refused, until taken
    std::unique_ptr<TwFormularContent> content_;
    std::unique_ptr<TwFormularContent> created_;  // handed over by a creator
    TwClientDataView* dataView_ = nullptr;        // holds its own reference until closed
    gui::Window window_;
    WindowHandler handler_{*this};
    UString uid_;
    UString calendarUid_;
    UString itemKey_;
    std::unique_ptr<TwItemController> itemController_;
    PostedMessageBox storeTell_;  // a refused store, told once the stack unwound
    TwMainThreadCall askCall_{[this](uint32_t) { AskAboutNewerValues(); }};
    bool discarded_ = false;  // the user quit without the unstored edit
    bool following_ = false;  // asked again for the item under its new id
    bool refilling_ = false;  // the data view was reset; its items come again
    bool removedKept_ = false;  // the edit of the removed item is in its box
    bool unreachableTold_ = false;  // since the last store that went through
};
