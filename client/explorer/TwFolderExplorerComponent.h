// One task or event folder of the configuration in the desktop's explorer,
// named by "cfg" in its URL (without it, the default folder). A rename,
// "delete" and "MakeStandardEnvironment" save the configuration at once, the
// property dialog after OK; a failed save is told and undoes the change.
// "delete" removes the node's own entry unless a view still shows it
// (message 502, the command aborted).
//
// The node keeps the address of its entry and uses it only while
// "Environments" still holds that address: an entry removed by "delete" or
// elsewhere is never touched again.
#pragma once

#include <optional>
#include <span>

#include "client/explorer/TwExplorerNode.h"

struct TwEnvironmentOptions;

class TwFolderExplorerComponent final : public TwExplorerNode {
public:
    static constexpr uint16_t kInUseText = 502;
    static constexpr uint16_t kStandardText = 520;

    TwFolderExplorerComponent();

    // "TwFolderExplorerComponent"; its creator makes a new folder node.
    static const binding::ClassRecord* GetStaticClassInfo();
    static const binding::ClassRecord* StaticClassRecord() { return GetStaticClassInfo(); }
    const binding::ClassRecord* GetClassRecord() const noexcept override { return GetStaticClassInfo(); }

    // Finds the folder and shows its name, type and icon; false, showing
    // nothing, when the configuration has no such folder.
    bool SetOwnURL(const binding::UString& url) override;

    // The node's entry while the configuration still holds it, else null.
    TwEnvironmentOptions* GetEnvironment();

protected:
    std::span<const char16_t* const> CommandNames() const override;
    bool RunCommand(const binding::UString& command, const binding::Any& argument,
                    const desktop::ExplorerCommandEvent& event,
                    const binding::Reference<desktop::XExplorerCommandEnvironment>& environment) override;
    void FillPopupMenu(std::vector<desktop::ExplorerMenuEntry>& entries) override;
    void OnTitleChange(const binding::UString& title) override;

private:
    // False when the command was aborted.
    bool Delete(const desktop::ExplorerCommandEvent& event,
                const binding::Reference<desktop::XExplorerCommandEnvironment>& environment);
    void ShowPropertyDialog();

    TwEnvironmentOptions* environment_ = nullptr;  // an entry of the configuration's Environments; not owned
};

// A folder's child text under the root: "cmbview?type=" + Type + "&cfg=" + Uid.
binding::UString FolderChildText(const TwEnvironmentOptions& folder);

// Appends a new task, respectively event, folder for the server and calendar
// given and runs its dialog; a confirmed folder is saved with the
// configuration and announced on the current root (taken out again, the
// failure told, when the save fails).
void NewTaskFolder(const std::optional<binding::UString>& serverUid, const std::optional<binding::UString>& calendarUid);
void NewEventFolder(const std::optional<binding::UString>& serverUid,
                    const std::optional<binding::UString>& calendarUid);
