/*
 * Shows the configured schedule servers in the desktop's explorer as one folder node. The
 * constructor fills the fixed content properties and then makes the node the current one through
 * SetCurrentServers; SetOwnURL adds what depends on the URL, the resources and the icon.
 * RunCommand reads the server list from the session's options on each call, so the node holds no
 * copy that could go stale. The content properties are written here under the application's global
 * lock.
 */
#include "client/explorer/TwServersExplorerComponent.h"

#include <array>

#include "client/explorer/TwServerPropertyDialog.h"
#include "client/explorer/TwServersPropertyDialog.h"
#include "client/session/TwClientSession.h"
#include "core/values/TwResId.h"
#include "platform/binding/immortal.h"
#include "platform/gui/application.h"
#include "platform/gui/window.h"
#include "platform/osl/mutex.h"

namespace {

using binding::UString;

constexpr std::array<const char16_t*, 3> kCommands{u"open", u"CreateServer", u"showPropertyDialog"};

}  // namespace

TwServersExplorerComponent::TwServersExplorerComponent() {
    {
        // The inner block ends the lock before SetCurrentServers is called, so that call does not
        // run under it.
        const osl::Guard lock(gui::Application::GetGlobalLock());
        TwExplorerContentProperties& content = Content();
        content.IsFolder = 1;
        content.HasFolder = 1;
        content.TargetFrames = u";_document;_blank";
    }
    SetCurrentServers(this);
}

TwServersExplorerComponent::~TwServersExplorerComponent() {
    // A newer node may have taken this one's place. Only the node still registered clears the
    // pointer, so destroying an older one leaves the newer one current.
    if (GetCurrentServers() == this) SetCurrentServers(nullptr);
}

const binding::ClassRecord* TwServersExplorerComponent::GetStaticClassInfo() {
    static binding::detail::Immortal<const binding::ClassRecord> record(binding::ClassRecord{
        UString(u"TwServersExplorerComponent"), TwExplorerNode::StaticClassRecord(), {}, [] {
            return binding::Reference<binding::XInterface>(
                static_cast<desktop::XExplorerCommands*>(new TwServersExplorerComponent()));
        }});
    return record.get();
}

bool TwServersExplorerComponent::SetOwnURL(const UString& url) {
    // The title is loaded before the lock is taken, which keeps the resource lookup out of the
    // locked part.
    const UString title = TwResId(kTitleText).LoadUString();
    const osl::Guard lock(gui::Application::GetGlobalLock());
    TwExplorerContentProperties& content = Content();
    content.OwnURL = url;
    content.Title = title;
    content.ContentType.Type = u"application/x-schedule-servers";
    content.ViewDescription = u"QuorvelIcon;114";
    return true;
}

std::span<const char16_t* const> TwServersExplorerComponent::CommandNames() const { return kCommands; }

bool TwServersExplorerComponent::RunCommand(
    const UString& command, const binding::Any&, const desktop::ExplorerCommandEvent& event,
    const binding::Reference<desktop::XExplorerCommandEnvironment>& environment) {
    if (command == UString(u"open")) {
        if (!environment) return true;
        const TwCalendarServerPathList& servers = TwClientSession::Get().GetOptions().CalendarServers;
        // i stays one above the index so that the unsigned counter can stop at 0: with three
        // servers it runs 3, 2, 1 and reports indexes 2, 1, 0. An empty list reports nothing.
        for (uint16_t i = servers.Count(); i > 0; --i) {
            environment->ChildFound(event, 1, UString(u"=") + servers.At(static_cast<uint16_t>(i - 1))->Uid);
        }
    } else if (command == UString(u"CreateServer")) {
        UString uid;
        // When no server was made, nothing is saved and the connections stay as they are.
        if (CreateServerEntry(uid)) {
            (void)TwClientSession::Get().SaveOptionsOrTell();
            TwClientSession::Get().UpdateServerConnections();
        }
    } else if (command == UString(u"showPropertyDialog")) {
        TwServersPropertyDialog dialog(gui::Window(), binding::Reference<binding::XPropertyAccessor>(
                                                          static_cast<binding::XPropertyAccessor*>(this)));
        (void)dialog.Execute();
    }
    return true;
}

void TwServersExplorerComponent::FillPopupMenu(std::vector<desktop::ExplorerMenuEntry>& entries) {
    entries.push_back(MenuEntry(kCreateServerText, u"CreateServer"));
    entries.push_back(MenuSeparator());
}
