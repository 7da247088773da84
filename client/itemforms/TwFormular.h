// The item form: the frame component of ".component:tw/formular" URLs
// ("type", "calendaruid", "uid"). It makes the content of the item type,
// follows the item through a client data view filtered by its Uid, hands
// every version the server delivers to the content (but for the fields the
// user has edited since the last version: those keep the edit), and writes
// the user's changes back as one change record of the differing properties.
// There is no save command: contents store when the focus leaves an edited
// control, the form when it switches to another item and when it closes.
//
// A form keeps the calendar of its first URL: a URL of another type or
// another calendar is not taken over (the frame makes a new form). When the
// item goes away on the server, or the query finds nothing, the form gives
// way to ".component:tw/noselection" in its frame (or, in a window without a
// main frame holding a component, closes the window); the frame may delete
// the form on that call, so nothing runs after it.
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
// message is posted and shown once the stack has unwound. Before the
// program quits the edit is stored once more; when that fails too, the quit
// asks the user whether to wait for the server or to quit without it, and
// only then does the form let go of it. GUI thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "client/frame/TwFrameComponent.h"
#include "client/session/PostedMessageBox.h"
#include "client/session/TwDataViewListener.h"
#include "client/session/TwKeyValueList.h"
#include "core/values/TwObject.h"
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

    void OpenDataView();
    void CloseDataView();
    void ItemArrived(TwObject& item, bool isNew);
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
    // Posts our message unless one is waiting already.
    void TellStoreFailed(const std::string& reason);
    UString FindKey(const TwObject& item) const;
    // The content's values that differ from the last server version.
    void GetChangedValues(TwPropertyValueList& out) const;
    // Those of them not stored already: a store's own version may come back
    // later, or never when the server goes first.
    void GetUnstoredValues(TwPropertyValueList& out) const;

    TwKeyValueList arguments_;
    TwObject::Ptr loaded_;  // the last server version, assigned in place
    // Values of the item stored since, until a version holding them arrives.
    TwPropertyValueList stored_;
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
    bool discarded_ = false;  // the user quit without the unstored edit
    bool following_ = false;  // asked again for the item under its new id
};
