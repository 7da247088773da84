// The schedule's root in the desktop's explorer: titled by the
// configuration's "ServiceName" (a rename writes it there and saves the
// configuration at once), its children the servers node and one
// folder per configured environment, and the commands that make new task
// and event folders. The most recently made root is the one new folders are
// announced on.
#pragma once

#include <span>

#include "client/explorer/TwExplorerNode.h"

class TwRootExplorerComponent final : public TwExplorerNode {
public:
    static constexpr uint16_t kNewTaskText = 500;
    static constexpr uint16_t kNewEventText = 501;

    TwRootExplorerComponent();
    ~TwRootExplorerComponent() override;

    // "TwRootExplorerComponent"; its creator makes a new root.
    static const binding::ClassRecord* GetStaticClassInfo();
    static const binding::ClassRecord* StaticClassRecord() { return GetStaticClassInfo(); }
    const binding::ClassRecord* GetClassRecord() const noexcept override { return GetStaticClassInfo(); }

protected:
    std::span<const char16_t* const> CommandNames() const override;
    bool RunCommand(const binding::UString& command, const binding::Any& argument,
                    const desktop::ExplorerCommandEvent& event,
                    const binding::Reference<desktop::XExplorerCommandEnvironment>& environment) override;
    void FillPopupMenu(std::vector<desktop::ExplorerMenuEntry>& entries) override;
    void OnTitleChange(const binding::UString& title) override;
};
