// The base of the event and task folder dialogs: the folder's name, which
// is unique among the configured folders, and the data view the style and
// filter choosers edit with. The folder record is the configured one; it
// changes only in StoreValues, after OK.
#pragma once

#include <cstdint>
#include <vector>

#include "client/explorer/TwExplorerPropertyDialog.h"
#include "client/session/LocalDataView.h"
#include "platform/binding/ustring.h"
#include "platform/gui/list_box.h"

struct TwCalendarServerPath;
struct TwEnvironmentOptions;
struct TwOptions;

class TwFolderPropertyDialog : public TwExplorerPropertyDialog {
public:
    // Shown for an empty name or one another folder has.
    static constexpr uint16_t kNameNotValidText = 372;

    // Takes the data view of the folder's server when the session has it.
    TwFolderPropertyDialog(const gui::Window& parent, const TwResId& form, TwEnvironmentOptions& folder,
                           TwOptions& configuration, TwGeneralPropertiesBlock::NodeRef node);

    // Besides the name, lists the configured servers and the users of the
    // folder's server and selects the folder's own.
    void LoadValues() override;
    // The name, the chosen server and user, and the user's login. A user list
    // that shows nobody (server not reached, or no users) keeps the folder's
    // user.
    void StoreValues() override;
    // "!Ok" ends with 1 only for a valid name (else message 372, focus in
    // "!Name"); "!Cancel" ends with 0; "!AddServer" creates a server.
    void HandleControl(const binding::UString& name) override;
    virtual void SetDataView(const LocalDataViewRef& dataView, const binding::UString& userUid);

    // Lists the users of path's server and selects the first; without a
    // connection the list stays empty and the choosers lose their data view.
    void SelectServer(const TwCalendarServerPath& path);
    // The last configured server of the selected name, if any, is selected.
    void ServerSelected();
    // The choosers follow the selected user.
    void UserSelected();
    // The uid of the selected user, kept by list position (two users may
    // share a name); empty without a selection.
    binding::UString GetSelectedUserUid() const;
    // Lets the user describe a new server, selects it and saves the
    // configuration, which keeps it even when this dialog is cancelled.
    void AddServerClicked();

    // Not empty, and no other folder (another Uid) has it.
    bool IsNameValid();

    TwEnvironmentOptions& GetFolder() { return folder_; }
    TwOptions& GetConfiguration() { return configuration_; }
    const LocalDataViewRef& GetDataView() const { return dataView_; }
    // Whether the dialog was made without a node and titled itself.
    bool IsTitleSet() const { return titleSet_; }

protected:
    // A dialog without a node is titled by textId.
    void SetNewTitle(uint16_t textId);

private:
    // Refills the user list from the current data view, in its order.
    void FillUsers();
    // Lists path in servers_ and remembers its uid there; its position.
    uint16_t ListServer(const TwCalendarServerPath& path);
    // The configured server chosen in servers_; null for none.
    const TwCalendarServerPath* GetSelectedServer() const;

    TwEnvironmentOptions& folder_;
    TwOptions& configuration_;
    LocalDataViewRef dataView_;
    bool titleSet_ = false;
    gui::ListBox servers_;
    gui::ListBox users_;
    std::vector<binding::UString> userUids_;  // by position in users_
    // By position in servers_: two servers may carry one name.
    std::vector<binding::UString> serverUids_;
};
