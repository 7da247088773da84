// The node of one schedule server in the desktop's explorer. So far it is
// registered and made by its factory with the node base's content and
// behaviour only: it offers no commands and no menu, and its URL is only
// stored.
#pragma once

#include <span>

#include "client/explorer/TwExplorerNode.h"

class TwServerExplorerComponent final : public TwExplorerNode {
public:
    TwServerExplorerComponent() = default;

    // "TwServerExplorerComponent"; its creator makes a new server node.
    static const binding::ClassRecord* GetStaticClassInfo();
    static const binding::ClassRecord* StaticClassRecord() { return GetStaticClassInfo(); }
    const binding::ClassRecord* GetClassRecord() const noexcept override { return GetStaticClassInfo(); }

protected:
    std::span<const char16_t* const> CommandNames() const override { return {}; }
    bool RunCommand(const binding::UString&, const binding::Any&, const desktop::ExplorerCommandEvent&,
                    const binding::Reference<desktop::XExplorerCommandEnvironment>&) override {
        return true;
    }
    void FillPopupMenu(std::vector<desktop::ExplorerMenuEntry>&) override {}
};
