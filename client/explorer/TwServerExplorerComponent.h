// The node of one configured schedule server in the desktop's explorer,
// named by "serveruid" in its URL. Opened, it keeps a live client data view
// on the server's schedulable users and announces each row added as a child
// ("NewChild") and each row removed or about to change as "DeleteMe"; the
// "open" finishes once the view has loaded. Its menu offers "CreateUser"
// (disabled without the administration right) and, to administrators,
// "AdminServer" (the server's options). A remote server can be deleted
// from the configuration. A delete or rename saves the configuration at
// once, the property dialog after OK; a failed save is told and undoes it.
//
// The node keeps the address of its configuration entry and uses it only
// while "CalendarServers" still holds that address: after "delete" or a
// removal elsewhere it touches no freed record and "open" does nothing.
#pragma once

#include <span>

#include "client/explorer/TwExplorerNode.h"
#include "client/session/TwDataViewListener.h"
#include "platform/binding/reference.h"

class TwClientDataView;
class TwObject;
struct TwCalendarServerPath;

class TwServerExplorerComponent final : public TwExplorerNode, public TwDataViewListener {
public:
    static constexpr uint16_t kCreateUserText = 624;
    static constexpr uint16_t kAdminServerText = 643;

    TwServerExplorerComponent();
    ~TwServerExplorerComponent() override;

    // "TwServerExplorerComponent"; its creator makes a new server node.
    static const binding::ClassRecord* GetStaticClassInfo();
    static const binding::ClassRecord* StaticClassRecord() { return GetStaticClassInfo(); }
    const binding::ClassRecord* GetClassRecord() const noexcept override { return GetStaticClassInfo(); }

    // Finds the server and shows its name; false when the configuration has
    // no server of that uid.
    bool SetOwnURL(const binding::UString& url) override;

    // The node's entry while the configuration still holds it, else null.
    TwCalendarServerPath* GetServer();
    // The users' view while the node is open; null before.
    TwClientDataView* GetUsersView() const { return usersView_; }

    // A user's child text: the node's own URL with "calendaruid" (uid) and
    // the row's "calendarurl", "title", "login" and "email" (those it holds
    // as strings) added, less the own URL as the key-value list writes it
    // (a "/" in a server uid is written "%2F"), and the separator after it.
    static binding::UString ChildText(const binding::UString& ownUrl, const binding::UString& uid, TwObject& row);

    void DataViewChanged(TwClientDataView* view, TwObject* item, uint32_t kind) override;

protected:
    std::span<const char16_t* const> CommandNames() const override;
    bool RunCommand(const binding::UString& command, const binding::Any& argument,
                    const desktop::ExplorerCommandEvent& event,
                    const binding::Reference<desktop::XExplorerCommandEnvironment>& environment) override;
    void FillPopupMenu(std::vector<desktop::ExplorerMenuEntry>& entries) override;
    void OnTitleChange(const binding::UString& title) override;

private:
    // False when the command finishes later.
    bool Open(const desktop::ExplorerCommandEvent& event,
              const binding::Reference<desktop::XExplorerCommandEnvironment>& environment);
    // False when the command was aborted.
    bool Delete(const desktop::ExplorerCommandEvent& event,
                const binding::Reference<desktop::XExplorerCommandEnvironment>& environment);
    void CloseUsersView();
    void CreateUser();
    void AdminServer();
    void ShowPropertyDialog();
    bool HasAdministrationRight();
    binding::UString RowUid(TwClientDataView* view, TwObject& row) const;

    TwCalendarServerPath* server_ = nullptr;  // an entry of the configuration's CalendarServers; not owned
    binding::UString serverUid_;
    TwClientDataView* usersView_ = nullptr;  // closed, never deleted
    binding::Reference<desktop::XExplorerCommandEnvironment> pending_;
    desktop::ExplorerCommandEvent pendingEvent_;
};
