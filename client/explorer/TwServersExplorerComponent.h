// The list of configured schedule servers in the desktop's explorer: its
// children are the servers, last configured first, each by "=" and its
// uid (the value of "serveruid" in the child's URL); "CreateServer" adds
// one. Its title is fixed. The most recently made servers node is the one
// new servers are announced on.
#pragma once

#include <span>

#include "client/explorer/TwExplorerNode.h"

class TwServersExplorerComponent final : public TwExplorerNode {
public:
    static constexpr uint16_t kTitleText = 700;
    static constexpr uint16_t kCreateServerText = 702;

    TwServersExplorerComponent();
    ~TwServersExplorerComponent() override;

    // "TwServersExplorerComponent"; its creator makes a new servers node.
    static const binding::ClassRecord* GetStaticClassInfo();
    static const binding::ClassRecord* StaticClassRecord() { return GetStaticClassInfo(); }
    const binding::ClassRecord* GetClassRecord() const noexcept override { return GetStaticClassInfo(); }

    // Stores the URL and sets the title, content type and icon; true.
    bool SetOwnURL(const binding::UString& url) override;

protected:
    std::span<const char16_t* const> CommandNames() const override;
    bool RunCommand(const binding::UString& command, const binding::Any& argument,
                    const desktop::ExplorerCommandEvent& event,
                    const binding::Reference<desktop::XExplorerCommandEnvironment>& environment) override;
    void FillPopupMenu(std::vector<desktop::ExplorerMenuEntry>& entries) override;
};
