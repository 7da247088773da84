/*
 * Carries out the explorer's work on one folder entry: shows it from its URL, runs its commands,
 * fills its menu and follows title changes. SetOwnURL picks the entry, and the later methods reach
 * it through GetEnvironment or FindEntry, which check that the configuration's Environments still
 * holds that address before anything is read from it. Changes go into the shared configuration
 * first and are then saved. Renames and a new default folder hand an undo step to the save. The
 * free functions at the end create folders and announce them on the current root.
 */
#include "client/explorer/TwFolderExplorerComponent.h"

#include <array>

#include "client/explorer/TwEventFolderDialog.h"
#include "client/explorer/TwTaskFolderDialog.h"
#include "client/options/TwEnvironmentOptions.h"
#include "client/options/TwOptions.h"
#include "client/session/TwClientSession.h"
#include "client/session/TwKeyValueList.h"
#include "core/values/ItemPropertyNames.h"
#include "core/values/TwResId.h"
#include "platform/binding/immortal.h"
#include "platform/gui/application.h"
#include "platform/gui/message_box.h"
#include "platform/gui/window.h"
#include "platform/osl/mutex.h"

namespace {

using binding::UString;

constexpr std::array<const char16_t*, 5> kCommands{u"rename", u"open", u"delete", u"prepareMenu",
                                                   u"showPropertyDialog"};

TwOptions& Configuration() { return TwClientSession::Get().GetOptions(); }

// The position of entry in the list, searched from the last entry; -1 when
// the list no longer holds it.
int FindEntry(const TwEnvironmentOptionsList& list, const TwEnvironmentOptions* entry) {
    // Compares addresses only and never reads through entry, so an address whose entry is gone may
    // be passed in. The unsigned index runs one ahead to stop at zero without wrapping: with three
    // entries, i is 3, 2, 1 and positions 2, 1, 0 are tested.
    if (entry == nullptr) return -1;
    for (uint16_t i = list.Count(); i > 0; --i) {
        if (list.At(static_cast<uint16_t>(i - 1)) == entry) return i - 1;
    }
    return -1;
}

// Saves the configuration with a confirmed new folder and announces it; a
// failed save (told by the session) takes the folder out again.
void StoreAndAnnounce(const TwEnvironmentOptions* folder) {
    // Null means no folder came back from the configuration, so there is nothing to save or
    // announce.
    if (folder == nullptr) return;
    if (!TwClientSession::Get().SaveOptionsOrTell()) {
        TwEnvironmentOptionsList& folders = Configuration().Environments;
        // The position is looked up by address instead of taking the folder to be the last entry.
        if (const int at = FindEntry(folders, folder); at >= 0) folders.Remove(static_cast<uint16_t>(at));
        return;
    }
    // Without a current root the folder stays saved and is just not announced.
    if (TwExplorerNode* root = TwExplorerNode::GetCurrentRoot()) root->AnnounceNewChild(FolderChildText(*folder));
}

}  // namespace

TwFolderExplorerComponent::TwFolderExplorerComponent() {
    // Content is filled under the application's global lock, here and in SetOwnURL; new code that
    // writes to it should do the same.
    const osl::Guard lock(gui::Application::GetGlobalLock());
    TwExplorerContentProperties& content = Content();
    content.Rename = item_names::kTitle;
    content.TargetFrames = u";_top;_blank";
    content.MessageId = u"1";
}

const binding::ClassRecord* TwFolderExplorerComponent::GetStaticClassInfo() {
    // The record is built by the first call and every later call returns the same one, so its
    // address can be compared and kept. The cast in the creator names the base through which the
    // XInterface pointer is taken.
    static binding::detail::Immortal<const binding::ClassRecord> record(binding::ClassRecord{
        UString(u"TwFolderExplorerComponent"), TwExplorerNode::StaticClassRecord(), {}, [] {
            return binding::Reference<binding::XInterface>(
                static_cast<desktop::XExplorerCommands*>(new TwFolderExplorerComponent()));
        }});
    return record.get();
}

TwEnvironmentOptions* TwFolderExplorerComponent::GetEnvironment() {
    // A stale address is forgotten here, so the result must be tested for null at each use and
    // fetched again after anything that can change the list, such as a dialog.
    if (FindEntry(Configuration().Environments, environment_) < 0) environment_ = nullptr;
    return environment_;
}

bool TwFolderExplorerComponent::SetOwnURL(const UString& url) {
    TwExplorerNode::SetOwnURL(url);
    TwOptions& options = Configuration();
    UString uid = TwKeyValueList(url).GetValue(UString(u"cfg"));
    // A URL without "cfg", or with an empty one, stands for the default folder as it is set at
    // this moment; a later change of the default does not move the node.
    if (uid.IsEmpty()) uid = options.DefaultEnvironmentUid;
    environment_ = options.FindEnvironment(uid);
    // The base has already taken the URL, but environment_ is null now, so GetEnvironment gives
    // null and the commands find no folder to act on.
    if (environment_ == nullptr) return false;
    const bool task = environment_->Type == UString(TwEnvironmentOptions::kTaskType);
    const osl::Guard lock(gui::Application::GetGlobalLock());
    TwExplorerContentProperties& content = Content();
    content.Title = environment_->Name;
    // A folder without a name shows the name a new one of its kind gets.
    if (content.Title.View().find_first_not_of(u" \t") == std::u16string_view::npos) {
        // Only the shown title is filled in; the entry's own Name stays blank.
        content.Title = TwResId(task ? TwClientSession::kTaskEnvironmentName : TwClientSession::kEventEnvironmentName)
                            .LoadUString();
    }
    content.ContentType.Type = UString(u"application/x-schedule-") + environment_->Type;
    content.ViewDescription = task ? u"QuorvelIcon;97" : u"QuorvelIcon;98";
    return true;
}

std::span<const char16_t* const> TwFolderExplorerComponent::CommandNames() const { return kCommands; }

// True means the command was not aborted, not that something happened: a vanished folder and a
// command without a branch here, such as "open", also give true. False comes only from the save or
// from Delete.
bool TwFolderExplorerComponent::RunCommand(
    const UString& command, const binding::Any&, const desktop::ExplorerCommandEvent& event,
    const binding::Reference<desktop::XExplorerCommandEnvironment>& environment) {
    if (command == UString(u"MakeStandardEnvironment")) {
        TwEnvironmentOptions* folder = GetEnvironment();
        if (folder == nullptr) return true;
        TwOptions& options = Configuration();
        const UString before = options.DefaultEnvironmentUid;
        options.DefaultEnvironmentUid = folder->Uid;
        // The undo step holds references to the locals options and before, so it must run before
        // this method returns.
        return SaveOrAbort([&options, &before] { options.DefaultEnvironmentUid = before; }, event, environment);
    } else if (command == UString(u"prepareMenu")) {
        RefreshPopupMenu();
    } else if (command == UString(u"delete")) {
        return Delete(event, environment);
    } else if (command == UString(u"showPropertyDialog")) {
        ShowPropertyDialog();
    }
    return true;
}

bool TwFolderExplorerComponent::Delete(const desktop::ExplorerCommandEvent& event,
                                       const binding::Reference<desktop::XExplorerCommandEnvironment>& environment) {
    TwEnvironmentOptionsList& folders = Configuration().Environments;
    // The position is found before environment_ is read, since the entry may have been removed
    // elsewhere. An entry already gone counts as deleted, and the command succeeds.
    const int at = FindEntry(folders, environment_);
    if (at < 0) {
        environment_ = nullptr;
        return true;
    }
    if (environment_->GetListeners().Count() != 0) {
        (void)gui::MessageBox(gui::Window(), gui::kMessageOk | gui::kMessageWarning,
                              binding::Narrow(TwResId(kInUseText).LoadUString()), kInUseText)
            .Execute();
        // The message tells the user; the abort tells the caller. The environment reference may be
        // empty, in which case false is the only sign.
        if (environment) environment->CommandAborted(event);
        return false;
    }
    return RemoveAndSave(folders, static_cast<uint16_t>(at), environment_, event, environment);
}

void TwFolderExplorerComponent::ShowPropertyDialog() {
    TwEnvironmentOptions* folder = GetEnvironment();
    if (folder == nullptr) return;
    TwOptions& options = Configuration();
    // The dialog gets the node itself, and this reference holds it while the dialog runs.
    const binding::Reference<binding::XPropertyAccessor> node(static_cast<binding::XPropertyAccessor*>(this));
    int16_t ended = 0;
    if (folder->Type == UString(TwEnvironmentOptions::kTaskType)) {
        TwTaskFolderDialog dialog(gui::Window(), *folder, options, node);
        ended = dialog.Execute();
    } else {
        TwEventFolderDialog dialog(gui::Window(), *folder, options, node);
        ended = dialog.Execute();
    }
    // The dialogs end with 1 for OK. The folder may have been removed while the dialog was open,
    // so the entry is checked again before folder is used below.
    if (ended != 1 || GetEnvironment() == nullptr) return;
    {
        // The dialog has already written the new name into the folder, so for this title
        // OnTitleChange would find both names equal and neither rename nor save again. The block
        // closes the scope before the listeners are told and the configuration is saved.
        const DialogScope saveAfterwards(*this);
        binding::Any title;
        title.SetString(folder->Name);
        SetPropertyValue(UString(item_names::kTitle), title);
    }
    folder->NotifyChanged();
    (void)TwClientSession::Get().SaveOptionsOrTell();
}

void TwFolderExplorerComponent::FillPopupMenu(std::vector<desktop::ExplorerMenuEntry>& entries) {
    const TwEnvironmentOptions* folder = GetEnvironment();
    // Without a folder the entry is still listed, just not checked.
    const bool standard = folder != nullptr && Configuration().DefaultEnvironmentUid == folder->Uid;
    entries.push_back(MenuEntry(kStandardText, u"MakeStandardEnvironment",
                                standard ? desktop::kMenuEntryChecked : 0));
    entries.push_back(MenuSeparator());
}

void TwFolderExplorerComponent::OnTitleChange(const UString& title) {
    TwEnvironmentOptions* folder = GetEnvironment();
    // The equality test stops a title that merely repeats the stored name from causing a save.
    if (folder == nullptr || folder->Name == title) return;
    const UString before = folder->Name;
    folder->Name = title;
    SaveRename([this, &before] {
        // The undo step asks for the entry again instead of using folder, which may have left the
        // list by the time the save fails.
        if (TwEnvironmentOptions* entry = GetEnvironment()) entry->Name = before;
    });
}

UString FolderChildText(const TwEnvironmentOptions& folder) {
    // For Type "x" and Uid "7" this gives "cmbview?type=x&cfg=7". SetOwnURL finds the folder by
    // the "cfg" part alone and takes the type from the entry, so the key must stay the same in
    // both places.
    return UString(u"cmbview?type=") + folder.Type + UString(u"&cfg=") + folder.Uid;
}

void NewTaskFolder(const std::optional<UString>& serverUid, const std::optional<UString>& calendarUid) {
    StoreAndAnnounce(Configuration().NewTaskEnvironment(true, serverUid, calendarUid));
}

void NewEventFolder(const std::optional<UString>& serverUid, const std::optional<UString>& calendarUid) {
    StoreAndAnnounce(Configuration().NewEventEnvironment(true, serverUid, calendarUid));
}
