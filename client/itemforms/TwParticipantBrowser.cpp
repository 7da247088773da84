/*
 * Runs an editable participant list on top of the list browser, with participants_ as the one
 * store behind the rows and Source as the base's way into it. Drops end in AddParticipant, which
 * refuses duplicates; names taken while the directory is not loaded also wait in unlooked_ until
 * LookUpNames can fill in their rows. Row updates pass through UpdateRow, which normalises the
 * ResourceUid, and GetValueText shortens that value for display only. Commands handles deletion
 * and mailing and hands other URLs to the base's column commands. kNone stands for a missing row
 * throughout.
 */
#include "client/itemforms/TwParticipantBrowser.h"

#include <string>
#include <utility>
#include <vector>

#include "client/frame/TwCommandItemBinding.h"
#include "client/frame/TwCommandMenu.h"
#include "client/options/TwParticipantBrowserConfig.h"
#include "client/session/FillField.h"
#include "client/session/PostMessageBox.h"
#include "client/session/TwAddressBook.h"
#include "client/session/TwParticipantDirectory.h"
#include "client/session/TwPropertyValueTexts.h"
#include "client/session/TwScheduleItemDropManager.h"
#include "core/values/TwLibraryServices.h"
#include "core/values/TwObjectClass.h"
#include "core/values/TwPropertyName.h"
#include "core/values/TwResId.h"
#include "core/values/TwValueList.h"
#include "platform/gui/application.h"
#include "platform/gui/browse_box.h"
#include "platform/gui/drop_data.h"
#include "platform/gui/event.h"
#include "platform/gui/header_bar.h"
#include "platform/gui/menu.h"
#include "platform/gui/message_box.h"

using binding::UString;

namespace {

// The result points into data, so the caller must keep data alive for as long as it uses the
// entry.
const gui::DropEntry* FindTextEntry(const gui::DropData* data) {
    if (data == nullptr) return nullptr;
    for (const gui::DropEntry& entry : data->entries) {
        if (entry.format == gui::kFormatText) return &entry;
    }
    return nullptr;
}

bool IsDeleteKey(const gui::Event& event) {
    return event.kind == gui::EventKind::kKeyInput && (event.key.code & gui::kKeyMask) == gui::kKeyDelete;
}

}  // namespace

// ---- the source ----

TwParticipantBrowser::Source::Source(TwParticipantList* list) : TwValueListBrowserSource(list), list_(list) {
    // The handles are looked up once here, so IsCellEditable can compare numbers instead of names
    // for each cell. Without a row class all three are kNone.
    const TwObjectClass* cls = GetRowClass();
    name_ = cls != nullptr ? cls->FindProperty(UString(u"Name")) : kNone;
    address_ = cls != nullptr ? cls->FindProperty(UString(u"Address")) : kNone;
    updateCalendar_ = cls != nullptr ? cls->FindProperty(UString(u"UpdateCalendar")) : kNone;
}

// A copy of the pointer is kept because Replace notifies the listener itself; the base still needs
// it for its own changes.
void TwParticipantBrowser::Source::SetListener(TwBrowserSourceListener* listener) {
    listener_ = listener;
    TwValueListBrowserSource::SetListener(listener);
}

// Name and Address are refused for every row, and columns other than UpdateCalendar are allowed
// without looking at the row. UpdateCalendar needs an existing participant whose ResourceUid is
// set and not empty.
bool TwParticipantBrowser::Source::IsCellEditable(uint16_t handle, uint16_t index) const {
    if (handle == name_ || handle == address_) return false;
    if (handle != updateCalendar_) return true;
    const TwParticipant* participant = index < list_->Count() ? list_->At(index) : nullptr;
    if (participant == nullptr) return false;
    const UString* uid = participant->ResourceUid.Get();
    return uid != nullptr && !uid->IsEmpty();
}

void TwParticipantBrowser::Source::Replace(const TwParticipantList& participants) {
    // The reset is announced while the old participants still exist, because the browser's rows
    // point into this list. Assigning first would leave the listener with rows whose participants
    // are already replaced.
    if (listener_ != nullptr) listener_->SourceChanged(0, 0, TwBrowserChange::kResetting);
    (void)list_->Assign(participants);
    // Announces the whole new list as one insertion: three participants give position 0 and count
    // 3. An empty list sends the reset alone.
    if (listener_ != nullptr && list_->Count() > 0) listener_->SourceChanged(0, list_->Count(), TwBrowserChange::kInserted);
}

// ---- the commands ----

TwCommandDispatcher* TwParticipantBrowser::Commands::QueryDispatch(const TwDispatchRequest& request) {
    // Deletion is accepted even without a current row; GetState then shows it disabled. Mailing is
    // refused outright when there is no frame.
    if (IsCommand(request.URL, UString(kDeleteParticipant))) return this;
    if (IsCommand(request.URL, UString(kSendAsMail))) return browser_.frame_ != nullptr ? this : nullptr;
    return browser_.QueryColumnDispatch(request.URL) != nullptr ? this : nullptr;
}

void TwParticipantBrowser::Commands::GetState(TwCommandState& state) {
    if (IsCommand(state.URL, UString(kDeleteParticipant))) {
        state.Enabled = browser_.GetCurrentRow() != kNone;
        return;
    }
    browser_.GetColumnCommandState(state);
}

void TwParticipantBrowser::Commands::Execute(const UString& url) {
    if (IsCommand(url, UString(kDeleteParticipant))) {
        browser_.RemoveCurrentRow();
        return;
    }
    if (IsCommand(url, UString(kSendAsMail)) && browser_.sendAsMailHook_) {
        // The hook stores the form; the browser stays.
        const SendAsMailHook hook = browser_.sendAsMailHook_;
        // The call goes through a local copy, so the hook may set another hook without destroying
        // the function that is running.
        hook();
    }
    browser_.ExecuteColumnCommand(url);
}

// ---- the browser ----

TwParticipantBrowser::TwParticipantBrowser(const gui::Window& parent, uint32_t style, uint16_t flags,
                                           const LocalDataViewRef& dataView, TwFrame* frame,
                                           TwParticipantBrowserConfig& config, TwParticipantDirectory* directory)
    : TwListBrowser(parent, style, flags, &source_, &config),
      dataView_(dataView),
      frame_(frame),
      directory_(directory) {
    SetItemPath(kItemPath);
    SetHeaderNames(TwPropertyValueTexts::GetItemKindNameTable(UString(kNameTable)));
    gui::Window data = GetBrowseBox().GetDataWindow();
    data.SetDropTarget(true);
}

TwParticipantBrowser::~TwParticipantBrowser() {
    // The rows go before the list they point into.
    DropRowModel();
}

// Narrows the browse box's 32-bit row to the 16-bit numbers used by the row operations. With three
// rows, 2 stays 2, while -1 and 3 become kNone. The last test keeps a large row from being taken
// for kNone or wrapping round in the cast.
uint16_t TwParticipantBrowser::GetCurrentRow() {
    const TwBrowserRowModel* model = GetRowModel();
    const int32_t row = GetBrowseBox().GetCurRow();
    if (model == nullptr || row < 0 || row >= model->GetRowCount() || row >= kNone) return kNone;
    return static_cast<uint16_t>(row);
}

bool TwParticipantBrowser::ContainsParticipant(const TwParticipant& participant) const {
    // The leading :: picks the free function; without it the name would find this member, which
    // takes one argument.
    return ::ContainsParticipant(participant, participants_);
}

bool TwParticipantBrowser::AddParticipant(const TwParticipant& participant) {
    if (ContainsParticipant(participant)) {
        gui::Application::Beep();
        return false;
    }
    TwPropertyNameList names;
    // InsertRow takes the values together with the names of the properties they belong to; here
    // that is the class's full list, so the new row is not limited to the visible columns.
    participant.GetClass()->GetPropertyNames(names);
    InsertRow(participant, names);
    return true;
}

bool TwParticipantBrowser::AddMadeParticipant(const TwParticipant& participant) {
    if (!AddParticipant(participant)) return false;
    const UString* uid = participant.ResourceUid.Get();
    const bool nameOnly = uid == nullptr || uid->IsEmpty();
    // Queued only if a later lookup could still help: the row has no ResourceUid, the directory is
    // not loaded, and there is a server to load it from. A refused duplicate has returned already
    // and is never queued.
    if (nameOnly && directory_ != nullptr && !directory_->IsLoaded() && directory_->HasServer()) {
        unlooked_.push_back(participant.Name);
    }
    return true;
}

// True means nothing is left waiting, whether the names were found, unknown or given up. On false
// the queue is kept whole, so the call can be repeated later.
bool TwParticipantBrowser::LookUpNames(std::string& waiting) {
    waiting.clear();
    if (unlooked_.empty() || directory_ == nullptr) return true;
    if (!directory_->HasServer()) {
        // The connection went: there is nobody to ask any more.
        unlooked_.clear();
        return true;
    }
    // One attempt to load per call; IsLoaded is asked again afterwards because it alone tells
    // whether the attempt worked.
    if (!directory_->IsLoaded()) directory_->Reload();
    if (!directory_->IsLoaded()) {
        // Builds a quoted list, the first name without a comma: names A and B give "A", "B".
        for (const UString& name : unlooked_) waiting += (waiting.empty() ? "\"" : ", \"") + binding::Narrow(name) + "\"";
        return false;
    }
    std::string unknown;
    // The queue is emptied before the loop and the loop runs over the old contents, so each name
    // is tried once and unlooked_ is not touched while rows are updated.
    for (const UString& name : std::exchange(unlooked_, {})) {
        for (uint16_t row = 0; row < participants_.Count(); ++row) {
            const TwParticipant& shown = *participants_.At(row);
            const UString* uid = shown.ResourceUid.Get();
            // Only a row that still has this name and no ResourceUid is a match. A row removed,
            // renamed or given an address since then is left alone, and a name without a matching
            // row is dropped silently.
            if (shown.Name != name || (uid != nullptr && !uid->IsEmpty())) continue;
            TwParticipant found;
            if (directory_->FindResource(name, found)) {
                // The found participant replaces the row's values, so what the user may have
                // entered in the row is carried over first. shown refers to the stored row and has
                // to be read before UpdateRow changes it.
                found.Role = shown.Role;
                found.State = shown.State;
                found.Notes = shown.Notes;
                UpdateRow(row, found);
            } else {
                unknown += (unknown.empty() ? "\"" : ", \"") + binding::Narrow(name) + "\"";
            }
            // One row per queued name: the first match settles it, found or not.
            break;
        }
    }
    if (!unknown.empty()) {
        // The unknown names are gathered first, so the user gets one message for the whole batch.
        std::string text = binding::Narrow(TwResId(kUnknownNamesText).LoadUString());
        (void)FillField(text, "NAMES", unknown);
        (void)PostMessageBox(gui::kMessageOk | gui::kMessageWarning, text, kUnknownNamesText);
    }
    return true;
}

// The new list is taken as it is, without the duplicate check that AddParticipant makes.
void TwParticipantBrowser::SetParticipants(const TwParticipantList& participants) { source_.Replace(participants); }

void TwParticipantBrowser::RemoveCurrentRow() {
    const uint16_t row = GetCurrentRow();
    if (row != kNone) RemoveRow(row);
}

bool TwParticipantBrowser::DataEvent(const gui::Event& event) {
    // Only the bare key counts: Delete with a modifier goes to the base. A bare Delete is used up
    // even when there is no current row.
    if (IsDeleteKey(event) && (event.key.code & ~gui::kKeyMask) == 0) {
        RemoveCurrentRow();
        return true;
    }
    return TwListBrowser::DataEvent(event);
}

void TwParticipantBrowser::VisibleRows(int32_t top, int32_t count) {
    TwListBrowser::VisibleRows(top, count);
    // Called after the base has handled the new range, so the hook finds the browser already up to
    // date.
    if (scrollHook_) scrollHook_(top);
}

void TwParticipantBrowser::UpdateRow(uint16_t row, const TwObject& object) {
    const auto* edited = dynamic_cast<const TwParticipant*>(&object);
    // Values that are no participant, or have no ResourceUid set, need no normalising and go to
    // the base unchanged.
    if (edited == nullptr || !edited->ResourceUid.IsSet()) {
        TwListBrowser::UpdateRow(row, object);
        return;
    }
    // The object passed in is const, so the address is rewritten in a copy. LookUpNames comes
    // through here too, so addresses from the directory are treated like typed ones.
    TwParticipant normalised = *edited;
    UString uid = *normalised.ResourceUid.Get();
    (void)NormalizeParticipantAddress(uid);
    normalised.ResourceUid.Set(uid);
    TwListBrowser::UpdateRow(row, normalised);
}

void TwParticipantBrowser::GetValueText(UString& out, const UString& property, const TwValueHolder& value) {
    TwListBrowser::GetValueText(out, property, value);
    UString address;
    if (property != UString(kResourceUidField) || !GetMailtoAddress(out, address)) return;
    // Only where an edit of the shown text is stored as the same URL again
    // (UpdateRow), so a cell left unchanged changes nothing.
    UString stored = address;
    // stored starts as the bare address and is turned back into a URL. If that gives exactly the
    // text in out, the short form is shown; if it differs in any character, the full URL stays
    // visible.
    if (NormalizeParticipantAddress(stored) && stored == out) out = address;
}

// ---- drops ----

bool TwParticipantBrowser::QueryDrop(gui::DropEvent& event) {
    TwScheduleItemDropManager manager(kDropKinds);
    if (manager.QueryDrop(event)) return true;
    // Text is accepted for being there at all; whether it makes a participant is found out only
    // when it is dropped.
    return FindTextEntry(event.GetData().get()) != nullptr;
}

bool TwParticipantBrowser::ExecuteDrop(gui::DropEvent& event) {
    TwScheduleItemDropManager manager(kDropKinds);
    // Participants from the drop manager come before plain text, and the first one is added. A
    // duplicate still answers true: the drop has been dealt with, and AddParticipant has beeped.
    if (manager.ExecuteDrop(event) && manager.Participants.Count() > 0) {
        (void)AddParticipant(*manager.Participants.At(0));
        return true;
    }
    // Held until the end of the method, because text points into it.
    const std::shared_ptr<const gui::DropData> data = event.GetData();
    const gui::DropEntry* text = FindTextEntry(data.get());
    if (text == nullptr || directory_ == nullptr) return false;
    TwParticipant participant;
    std::string reason;
    // A refusal adds nothing: the user is told the reason and the drop answers false.
    if (!directory_->MakeParticipant(binding::Wide(text->text), participant, reason)) {
        TellRefusedAddress(reason);
        return false;
    }
    (void)AddMadeParticipant(participant);
    return true;
}

void TwParticipantBrowser::TellRefusedAddress(const std::string& reason) {
    (void)PostMessageBox(gui::kMessageOk | gui::kMessageWarning,
                         TextWithReason(binding::Narrow(TwResId(kRefusedAddressText).LoadUString()), reason),
                         kRefusedAddressText);
}

// ---- the context menu ----

bool TwParticipantBrowser::ShowContextMenu(const TwBrowserContextMenuRecord& record) {
    gui::Window window = GetBrowseBox().GetDataWindow();
    const gui::Point at{record.x, record.y};
    if (record.onCell) {
        TwCommandMenu menu(&commands_, TwResId(kCommandMenu));
        menu.Execute(window, at);
        return true;
    }
    TwCommandMenu menu(&commands_, TwResId(record.onHeader ? kHeaderMenu : kListMenu));
    // Declared after menu and therefore destroyed before it, which is why it has to be detached
    // once the menu has closed.
    const std::unique_ptr<gui::Menu> columns = CreateColumnMenu();
    AttachSubmenu(menu.GetMenu(), UString(kColumnsItem), columns.get());
    if (record.onHeader) {
        // A click on the header opens the menu over the header bar's window; without a header bar
        // the data window is used.
        if (const gui::HeaderBar* bar = GetBrowseBox().GetHeaderBar()) window = bar->GetWindow();
    }
    menu.Execute(window, at);
    // The column menu goes before the menu that points at it.
    AttachSubmenu(menu.GetMenu(), UString(kColumnsItem), nullptr);
    return true;
}

// Wraps the URL in a request, so the browser follows the same rules as the menus, such as no
// mailing without a frame.
TwCommandDispatcher* TwParticipantBrowser::QueryBrowserDispatch(const UString& url) {
    TwDispatchRequest request;
    request.URL = url;
    return commands_.QueryDispatch(request);
}

// ---- role and state ----

UString TwParticipantBrowser::CodeTableName(const UString& property) {
    if (property == UString(u"State")) return UString(u"ParticipantState");
    if (property == UString(u"Role")) return UString(u"ParticipantRole");
    return property;
}

void TwParticipantBrowser::GetChoices(TwValueList& out, const UString& property) {
    out.Clear();
    // Only a list of strings can take the texts; a list of another type comes back empty.
    if (out.GetElementType() != GetUStringType()) return;
    std::vector<UString> texts;
    TwPropertyValueTexts::GetPropertyValueTexts(texts, TwPropertyValueTexts::DataView(dataView_.ref.get()), UString(),
                                                CodeTableName(property), UString());
    for (const UString& text : texts) (void)out.Insert(out.Count(), &text);
}

void TwParticipantBrowser::GetChoiceText(UString& out, const UString& property, uint16_t number) {
    TwPropertyValueTexts::GetPropertyCodeText(out, UString(), CodeTableName(property), number);
}

// The reverse of GetChoiceText: both use the same table name, so a number turned into text is
// looked up again in the same table.
uint16_t TwParticipantBrowser::GetChoiceIndex(const UString& property, const UString& text) {
    return TwPropertyValueTexts::GetPropertyCodeFromText(UString(), CodeTableName(property), text);
}

void TwParticipantBrowser::GetChoiceImage(gui::Image& out, const UString& property, uint16_t number) {
    // Cleared first, so a missing table, an unknown code or missing resources all leave an empty
    // image and not the caller's old one.
    out = gui::Image();
    const TwResourceCodeTable* table = TwPropertyValueTexts::FindPropertyCodeTable(UString(), property);
    const TwResId* image = table != nullptr ? table->GetValue(number) : nullptr;
    const tools::ResourceManager* resources = GetResourceManager();
    if (image != nullptr && resources != nullptr) out = gui::Image::FromResource(*resources, image->number);
}

void TwParticipantBrowser::GetChoiceImages(std::vector<gui::Image>& out, const UString& property) {
    out.clear();
    const TwResourceCodeTable* table = TwPropertyValueTexts::FindPropertyCodeTable(UString(), property);
    if (table == nullptr) return;
    for (uint16_t i = 0; i < table->Codes.Count(); ++i) {
        gui::Image image;
        GetChoiceImage(image, property, table->Codes.GetAt(i));
        // Added even when empty, so that image i belongs to code i: a table of three codes gives
        // three images, also when one code has no picture.
        out.push_back(image);
    }
}
