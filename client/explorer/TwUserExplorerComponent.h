// The node of one user's calendar on a configured server in the desktop's
// explorer, named by "serveruid" and "calendaruid" in its URL (its title by
// "title"). A rename renames the user on the server; "delete" removes the
// user there, except the server's only administrator (message 718, nothing
// sent); "NewTask" and "NewEvent" make folders on the user's calendar,
// announced on the root. "open" does nothing: the desktop opens the URL.
//
// Like the server node it uses its configuration entry only while
// "CalendarServers" still holds it.
#pragma once

#include <span>

#include "client/explorer/TwExplorerNode.h"

struct TwCalendarServerPath;

class TwUserExplorerComponent final : public TwExplorerNode {
public:
    static constexpr uint16_t kNewTaskText = 500;
    static constexpr uint16_t kNewEventText = 501;
    static constexpr uint16_t kOnlyAdministratorText = 718;

    TwUserExplorerComponent();

    // "TwUserExplorerComponent"; its creator makes a new user node.
    static const binding::ClassRecord* GetStaticClassInfo();
    static const binding::ClassRecord* StaticClassRecord() { return GetStaticClassInfo(); }
    const binding::ClassRecord* GetClassRecord() const noexcept override { return GetStaticClassInfo(); }

    // Finds the server and keeps the calendar uid; false when the
    // configuration has no server of that uid.
    bool SetOwnURL(const binding::UString& url) override;

    TwCalendarServerPath* GetServer();
    const binding::UString& GetCalendarUid() const { return calendarUid_; }

protected:
    std::span<const char16_t* const> CommandNames() const override;
    bool RunCommand(const binding::UString& command, const binding::Any& argument,
                    const desktop::ExplorerCommandEvent& event,
                    const binding::Reference<desktop::XExplorerCommandEnvironment>& environment) override;
    void FillPopupMenu(std::vector<desktop::ExplorerMenuEntry>& entries) override;
    // Renames the user on the server (when it can be reached).
    void OnTitleChange(const binding::UString& title) override;

private:
    void Delete();
    void ShowPropertyDialog();

    TwCalendarServerPath* server_ = nullptr;  // an entry of the configuration's CalendarServers; not owned
    binding::UString calendarUid_;
};
