// The editable participant list of the event and task forms: a list
// browser over an in-memory list of TwParticipant. Rows come in by name
// (the list window), by drops (address-book rows through the drop manager,
// or plain text the directory turns into a participant) and from the form;
// a participant already listed (IsSameParticipant) is refused with a beep.
// Delete and ".rox:tw/delete_participant" remove the current row;
// ".rox:tw/sendasemail" (only with a frame) runs the form's hook.
//
// Name and Address are never edited; UpdateCalendar only for a participant
// with a calendar or mail URL; a ResourceUid typed into a cell becomes a
// calendar or mailto URL before it is stored. Dropped data is untrusted:
// it passes the drop manager's checks and becomes participant data only.
// GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/browsers/TwListBrowser.h"
#include "client/frame/TwCommandDispatcher.h"
#include "client/session/LocalDataView.h"
#include "client/session/TwValueListBrowserSource.h"
#include "core/items/TwParticipant.h"
#include "platform/binding/ustring.h"

class TwFrame;
class TwParticipantDirectory;
struct TwParticipantBrowserConfig;

class TwParticipantBrowser final : public TwListBrowser {
public:
    using UString = binding::UString;
    using ScrollHook = std::function<void(int32_t topRow)>;
    using SendAsMailHook = std::function<void()>;

    static constexpr const char* kItemPath = "/participant";
    static constexpr const char16_t* kNameTable = u"Participant";
    static constexpr uint16_t kCommandMenu = 273;
    static constexpr uint16_t kHeaderMenu = 276;
    static constexpr uint16_t kListMenu = 277;
    static constexpr const char16_t* kColumnsItem = u"!columns";
    static constexpr const char16_t* kDeleteParticipant = u".rox:tw/delete_participant";
    static constexpr const char16_t* kSendAsMail = u".rox:tw/sendasemail";
    static constexpr const char16_t* kResourceUidField = u"ResourceUid";
    // What the drop manager may take here.
    static constexpr uint16_t kDropKinds = 4;
    static constexpr uint16_t kRefusedAddressText = 3992;
    static constexpr uint16_t kUnknownNamesText = 3994;

    // frame may be null (then no ".rox:tw/sendasemail"); config and
    // directory are not owned and must outlive the browser.
    TwParticipantBrowser(const gui::Window& parent, uint32_t style, uint16_t flags, const LocalDataViewRef& dataView,
                         TwFrame* frame, TwParticipantBrowserConfig& config, TwParticipantDirectory* directory);
    ~TwParticipantBrowser() override;

    // False (and a beep) when the list holds the same participant already.
    bool AddParticipant(const TwParticipant& participant);
    // Adds a participant the directory made of a typed or dropped text; a
    // name it could not look up (the server's users could not be read) is
    // looked up again by LookUpNames.
    bool AddMadeParticipant(const TwParticipant& participant);
    // Looks up the names added while the server's users could not be read,
    // each row then showing the calendar found; a name the server does not
    // know stays as typed, and the user is told. False, with the names in
    // waiting, while the users still cannot be read.
    bool LookUpNames(std::string& waiting);
    bool HasNamesToLookUp() const { return !unlooked_.empty(); }
    // Tells the user why the directory refused a typed or dropped address.
    // Posted: typing and drops run inside the controls' handlers.
    static void TellRefusedAddress(const std::string& reason);
    // Rows are tested from the last to the first.
    bool ContainsParticipant(const TwParticipant& participant) const;
    // The list becomes a copy of participants; every row is reloaded.
    void SetParticipants(const TwParticipantList& participants);
    const TwParticipantList& GetParticipants() const { return participants_; }

    void SetScrollHook(ScrollHook hook) { scrollHook_ = std::move(hook); }
    void SetSendAsMailHook(SendAsMailHook hook) { sendAsMailHook_ = std::move(hook); }
    TwFrame* GetFrame() const { return frame_; }
    TwCommandDispatcher& GetCommands() { return commands_; }
    // The current row of the list; kNone when there is none.
    uint16_t GetCurrentRow();

    // ---- the list browser's operations ----
    bool QueryDrop(gui::DropEvent& event) override;
    bool ExecuteDrop(gui::DropEvent& event) override;
    // onCell: the commands (273); otherwise the list's menu (277), or the
    // header's (276), each with the column menu under "!columns".
    bool ShowContextMenu(const TwBrowserContextMenuRecord& record) override;
    // A ResourceUid in the values is normalised first.
    void UpdateRow(uint16_t row, const TwObject& object) override;
    void GetChoices(TwValueList& out, const UString& property) override;
    void GetChoiceText(UString& out, const UString& property, uint16_t number) override;
    uint16_t GetChoiceIndex(const UString& property, const UString& text) override;
    void GetChoiceImage(gui::Image& out, const UString& property, uint16_t number) override;
    void GetChoiceImages(std::vector<gui::Image>& out, const UString& property) override;
    // A mail address in the ResourceUid column shows without its "mailto:".
    void GetValueText(UString& out, const UString& property, const TwValueHolder& value) override;
    TwCommandDispatcher* QueryBrowserDispatch(const UString& url) override;

    // The code-table name of a column: "State" and "Role" are read as
    // "ParticipantState" and "ParticipantRole".
    static UString CodeTableName(const UString& property);

protected:
    // Delete removes the current row; everything else goes to the base.
    bool DataEvent(const gui::Event& event) override;
    void VisibleRows(int32_t top, int32_t count) override;

private:
    // The rows' source: Name and Address are read-only, UpdateCalendar only
    // with a ResourceUid; it can swap its whole list.
    class Source final : public TwValueListBrowserSource {
    public:
        Source(TwParticipantList* list);
        void SetListener(TwBrowserSourceListener* listener) override;
        bool IsCellEditable(uint16_t handle, uint16_t index) const override;
        void Replace(const TwParticipantList& participants);

    private:
        TwParticipantList* list_;
        TwBrowserSourceListener* listener_ = nullptr;
        uint16_t name_;
        uint16_t address_;
        uint16_t updateCalendar_;
    };
    // ".rox:tw/delete_participant" and ".rox:tw/sendasemail"; the column
    // commands for every other URL.
    class Commands final : public TwCommandDispatcher {
    public:
        explicit Commands(TwParticipantBrowser& browser) : browser_(browser) {}
        TwCommandDispatcher* QueryDispatch(const TwDispatchRequest& request) override;
        void GetState(TwCommandState& state) override;
        void Execute(const UString& url) override;

    private:
        TwParticipantBrowser& browser_;
    };

    void RemoveCurrentRow();

    TwParticipantList participants_;
    Source source_{&participants_};
    Commands commands_{*this};
    LocalDataViewRef dataView_;
    TwFrame* frame_;                       // not owned
    TwParticipantDirectory* directory_;    // not owned
    ScrollHook scrollHook_;
    SendAsMailHook sendAsMailHook_;
    std::vector<UString> unlooked_;        // names added while the directory could not be read
};
