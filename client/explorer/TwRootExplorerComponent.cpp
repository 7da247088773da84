/*
 * Represents the schedule's root as an explorer node and turns the desktop's commands into calls
 * on the client session. The constructor fills the content properties from the options and
 * registers the node as the current root; the destructor withdraws it. FillPopupMenu offers the
 * commands that RunCommand then tells apart by name. Both the property dialog and OnTitleChange
 * change the session's options in place, and each has its own step that saves them.
 */
#include "client/explorer/TwRootExplorerComponent.h"

#include <array>
#include <optional>

#include "client/explorer/TwFolderExplorerComponent.h"
#include "client/explorer/TwRootPropertyDialog.h"
#include "client/session/TwClientSession.h"
#include "core/values/ItemPropertyNames.h"
#include "platform/binding/immortal.h"
#include "platform/gui/application.h"
#include "platform/gui/window.h"
#include "platform/osl/mutex.h"

namespace {

using binding::UString;

constexpr std::array<const char16_t*, 3> kCommands{u"open", u"rename", u"showPropertyDialog"};

}  // namespace

TwRootExplorerComponent::TwRootExplorerComponent() {
    {
        // The global lock covers filling the content properties and reading the service name. The
        // inner block releases it before the root is registered.
        const osl::Guard lock(gui::Application::GetGlobalLock());
        TwExplorerContentProperties& content = Content();
        content.IsFolder = 1;
        content.HasFolder = 1;
        content.Rename = item_names::kTitle;
        content.TargetFrames = u";_document;_blank";
        content.Title = TwClientSession::Get().GetOptions().ServiceName;
        content.ContentType.Type = u"application/x-schedule";
        content.ViewDescription = u"QuorvelIcon;96";
    }
    SetCurrentRoot(this);
}

TwRootExplorerComponent::~TwRootExplorerComponent() {
    // A newer root may have taken the place: when A and then B are made, destroying A must leave B
    // registered.
    if (GetCurrentRoot() == this) SetCurrentRoot(nullptr);
}

const binding::ClassRecord* TwRootExplorerComponent::GetStaticClassInfo() {
    static binding::detail::Immortal<const binding::ClassRecord> record(binding::ClassRecord{
        UString(u"TwRootExplorerComponent"), TwExplorerNode::StaticClassRecord(), {}, [] {
            // The cast picks one of the node's interfaces, through which the new object is then
            // held as XInterface.
            return binding::Reference<binding::XInterface>(
                static_cast<desktop::XExplorerCommands*>(new TwRootExplorerComponent()));
        }});
    return record.get();
}

std::span<const char16_t* const> TwRootExplorerComponent::CommandNames() const { return kCommands; }

bool TwRootExplorerComponent::RunCommand(const UString& command, const binding::Any&,
                                         const desktop::ExplorerCommandEvent& event,
                                         const binding::Reference<desktop::XExplorerCommandEnvironment>& environment) {
    if (command == UString(u"NewTask")) {
        NewTaskFolder(std::nullopt, std::nullopt);
    } else if (command == UString(u"NewEvent")) {
        NewEventFolder(std::nullopt, std::nullopt);
    } else if (command == UString(u"open")) {
        // Children are reported only through the environment, so without one there is nothing to
        // do and the command counts as handled.
        if (!environment) return true;
        // The servers node is announced first, then the environments in their configured order.
        environment->ChildFound(event, 1, UString(u"cmbview?serveruid"));
        const TwEnvironmentOptionsList& folders = TwClientSession::Get().GetOptions().Environments;
        for (uint16_t i = 0; i < folders.Count(); ++i) {
            environment->ChildFound(event, 1, FolderChildText(*folders.At(i)));
        }
    } else if (command == UString(u"showPropertyDialog")) {
        TwRootPropertyDialog dialog(gui::Window(),
                                    binding::Reference<binding::XPropertyAccessor>(
                                        static_cast<binding::XPropertyAccessor*>(this)));
        int16_t ended = 0;
        {
            // The scope covers just the dialog's run and ends before the result is looked at, so
            // the save below happens outside it.
            const DialogScope saveAfterwards(*this);
            ended = dialog.Execute();
        }
        // A failed save is reported by the session.
        if (ended == 1) (void)TwClientSession::Get().SaveOptionsOrTell();
    }
    return true;
}

void TwRootExplorerComponent::FillPopupMenu(std::vector<desktop::ExplorerMenuEntry>& entries) {
    entries.push_back(MenuSeparator());
    entries.push_back(MenuEntry(kNewTaskText, u"NewTask"));
    entries.push_back(MenuEntry(kNewEventText, u"NewEvent"));
    entries.push_back(MenuSeparator());
    entries.push_back(MenuSeparator());
}

void TwRootExplorerComponent::OnTitleChange(const UString& title) {
    TwOptions& options = TwClientSession::Get().GetOptions();
    if (options.ServiceName == title) return;
    // The old name has to be copied before it is overwritten. The undo function refers to this
    // local and to options by reference, so it is valid only until this method returns.
    const UString before = options.ServiceName;
    options.ServiceName = title;
    // Saved at once: the desktop shows the new name as taken, so it must be
    // stored; a refused save takes it back and fails the rename with why.
    SaveRename([&options, &before] { options.ServiceName = before; });
}
