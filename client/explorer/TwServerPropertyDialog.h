// A configured schedule server (form 352): its name, and either the local
// server's sharing port or a remote server's host and port, with the login
// and password used there. The dialog edits a copy; the caller applies it
// to the configured record with ApplyToServerPath after OK, saves the
// configuration and re-applies the connections.
#pragma once

#include <cstdint>
#include <functional>

#include "client/explorer/TwExplorerPropertyDialog.h"
#include "client/explorer/TwServerConnectionBlock.h"
#include "client/options/TwCalendarServerPath.h"

class TwServerPropertyDialog final : public TwExplorerPropertyDialog {
public:
    static constexpr uint16_t kForm = 352;
    static constexpr uint16_t kImage = 115;
    static constexpr uint16_t kNewTitleText = 708;
    static constexpr uint16_t kRemoteTypeText = 709;
    static constexpr uint16_t kContentText = 710;
    static constexpr uint16_t kLocalTypeText = 744;
    // Our refusals on OK.
    static constexpr uint16_t kBadPortText = 3989;
    static constexpr uint16_t kBadHostText = 3990;
    static constexpr uint16_t kClearTextText = 3991;

    // A new server: a fresh record, always a remote one.
    explicit TwServerPropertyDialog(const gui::Window& parent);
    // An existing server: a copy of path, renamed through node.
    TwServerPropertyDialog(const gui::Window& parent, const TwCalendarServerPath& path,
                           TwGeneralPropertiesBlock::NodeRef node);

    void LoadValues() override;
    // Only the node's title: the record changes through ApplyToServerPath.
    void StoreValues() override;
    // The frame's name rule, then the connection's values; a refusal shows
    // its message and puts the focus on the field.
    void HandleControl(const binding::UString& name) override;

    // Writes the dialog's values into path (the configured record); a new
    // server whose login is a user on it gets that user's calendar, its
    // reminders shown. Nothing before the dialog was loaded.
    void ApplyToServerPath(TwCalendarServerPath& path);

    bool IsNewServer() const { return newServer_; }
    bool ShowsLocalPage() const { return localPage_; }
    TwServerConnectionBlock& GetConnectionBlock() { return connection_; }

private:
    bool newServer_;
    bool loaded_ = false;
    bool localPage_ = false;
    TwServerConnectionBlock connection_;
    TwCalendarServerPath copy_;
};

// Lets the user describe a new server and appends it to the configuration's
// "CalendarServers"; uid receives its "Uid". False, uid unchanged and
// nothing added, when the dialog was cancelled. announce, when given, is
// told "=" + the new uid (the servers node's new child); without one the
// servers node the explorer shows is. Saving is the caller's.
bool CreateServerEntry(binding::UString& uid,
                       const std::function<void(const binding::UString& child)>& announce = nullptr);
