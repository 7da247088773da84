// The base of the schedule's nodes in the desktop's explorer. A node embeds
// its content properties and hands them out through their property-set
// wrapper (made for the GUI's global lock, not owning them); the node itself
// answers "PopupMenu" (a virtual property: the menu its class fills) and
// writes of "Title" (so a class carries a rename into the configuration or
// to the server first), and forwards everything else to the wrapper. The
// wrapper is the source of the change events it fires. A rename the
// configuration holds is saved at once, except inside the node's property
// dialog, which saves after OK.
//
// Execute runs a command by name and then tells the environment it finished,
// unless the class ended it otherwise; "delete" runs only with the boolean
// true as its argument (the desktop's confirmation). GUI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "client/explorer/TwExplorerContentProperties.h"
#include "core/values/TwStructList.h"
#include "platform/binding/any.h"
#include "platform/binding/listener_map.h"
#include "platform/binding/property_set.h"
#include "platform/binding/reference.h"
#include "platform/binding/remote_object.h"
#include "platform/binding/sequence.h"
#include "platform/binding/ustring.h"
#include "platform/gui/desktop/explorer_content.h"

class TwPropertySet;

class TwExplorerNode : public binding::RemoteObject,
                       public binding::XPropertyAccessor,
                       public binding::XPropertyCatalog,
                       public desktop::XExplorerContent,
                       public desktop::XExplorerCommands {
public:
    static constexpr char16_t kPopupMenu[] = u"PopupMenu";
    static constexpr int32_t kPopupMenuHandle = -1;
    static constexpr uint16_t kPopupMenuAttributes = 16;

    // The record of the base; each class's record descends from it.
    static const binding::ClassRecord* StaticClassRecord();
    // A null record gives this node (binding::ClassRecordOf answers its
    // class); its class's record or an ancestor gives it too; any other
    // record is asked of the base, then of the content's wrapper.
    binding::RemoteObject* castTo(const binding::ClassRecord* record) override;
    bool queryInterface(binding::InterfaceKey key, binding::Reference<binding::XInterface>& out) override;

    // The property set: the content properties and "PopupMenu".
    binding::Reference<binding::XPropertyCatalog> GetInfo() override;
    // "PopupMenu" ignores writes; "Title" goes through OnTitleChange first.
    void SetPropertyValue(const binding::UString& name, const binding::Any& value) override;
    binding::Any GetPropertyValue(const binding::UString& name) override;
    void AddChangeListener(const binding::UString& name,
                           const binding::Reference<binding::XPropertyChangeListener>& listener) override;
    void RemoveChangeListener(const binding::UString& name,
                              const binding::Reference<binding::XPropertyChangeListener>& listener) override;
    void AddVetoListener(const binding::UString&, const binding::Reference<binding::XVetoableChangeListener>&) override {}
    void RemoveVetoListener(const binding::UString&,
                            const binding::Reference<binding::XVetoableChangeListener>&) override {}
    // The content properties' descriptions and "PopupMenu", sorted by name.
    binding::Sequence GetProperties() override;
    binding::Property GetPropertyByName(const binding::UString& name) override;
    bool HasPropertyByName(const binding::UString& name) override;

    binding::UString GetOwnURL() override;
    // The base stores the URL and answers true.
    bool SetOwnURL(const binding::UString& url) override;

    binding::Sequence GetCommands() final;
    void Execute(const binding::UString& command, const binding::Any& argument,
                 const binding::Reference<desktop::XExplorerCommandEnvironment>& environment) final;

    // The menu the desktop shows, a sequence of desktop::ExplorerMenuEntry.
    binding::Sequence GetPopupMenu();

    // Content values, read and written under the GUI's global lock without
    // telling listeners (constructors and URL parsing).
    TwExplorerContentProperties& Content() { return content_; }
    binding::UString GetTitle();

    // The most recently made root and servers nodes, or null; new folders
    // and servers are announced on them.
    static TwExplorerNode* GetCurrentRoot();
    static TwExplorerNode* GetCurrentServers();

    // Announces a child: the property (NewChild or DeleteMe) is cleared,
    // then set to text, and its listeners hear it, so the same text fires
    // every time.
    void AnnounceNewChild(const binding::UString& text);
    void AnnounceDeleteChild(const binding::UString& text);

    // Tells the listeners of "PopupMenu", then those of every property, the
    // menu as it is now ("prepareMenu").
    void RefreshPopupMenu();

    // True when argument holds the boolean true.
    static bool IsConfirmed(const binding::Any& argument);

protected:
    // Content defaults; Sorting by MessageId, then Title, both ascending.
    TwExplorerNode();
    ~TwExplorerNode() override;

    // The command names the desktop offers, in order.
    virtual std::span<const char16_t* const> CommandNames() const = 0;
    // Runs command; false when the class ended it itself (aborted, or
    // finished later), so the base does not finish it.
    virtual bool RunCommand(const binding::UString& command, const binding::Any& argument,
                            const desktop::ExplorerCommandEvent& event,
                            const binding::Reference<desktop::XExplorerCommandEnvironment>& environment) = 0;
    // Appends the class's menu entries.
    virtual void FillPopupMenu(std::vector<desktop::ExplorerMenuEntry>& entries) = 0;
    // Before a new title is stored: carry it where the node's data lives.
    // Throws binding::Exception, the title left as it was, when the change
    // cannot be stored.
    virtual void OnTitleChange(const binding::UString&) {}
    // Saves the configuration after a rename wrote it, unless the node's
    // property dialog runs. A failed save runs undo and throws its reason:
    // the desktop shows it and keeps the old name.
    void SaveRename(const std::function<void()>& undo);

    // Saves the configuration after the command changed it. A failed save is
    // told by the session; undo runs and the command is aborted (false).
    bool SaveOrAbort(const std::function<void()>& undo, const desktop::ExplorerCommandEvent& event,
                     const binding::Reference<desktop::XExplorerCommandEnvironment>& environment);

    // Removes entry, the element at of list, and saves the configuration; a
    // failed save puts it back where it was (entry points at it again) and
    // aborts the command (false).
    template <class Entry>
    bool RemoveAndSave(TwStructList<Entry>& list, uint16_t at, Entry*& entry, const desktop::ExplorerCommandEvent& event,
                       const binding::Reference<desktop::XExplorerCommandEnvironment>& environment) {
        Entry kept;
        (void)kept.AssignMembers(*entry);
        list.Remove(at);
        entry = nullptr;
        return SaveOrAbort([&] { entry = static_cast<Entry*>(list.Insert(at, &kept)); }, event, environment);
    }

    // Marks the node's property dialog as running while it lives.
    class DialogScope {
    public:
        explicit DialogScope(TwExplorerNode& node) : node_(node) { ++node_.dialogs_; }
        ~DialogScope() { --node_.dialogs_; }
        DialogScope(const DialogScope&) = delete;
        DialogScope& operator=(const DialogScope&) = delete;

    private:
        TwExplorerNode& node_;
    };

    static desktop::ExplorerMenuEntry MenuEntry(uint16_t textId, const char16_t* command, int32_t flags = 0);
    static desktop::ExplorerMenuEntry MenuSeparator();

    static void SetCurrentRoot(TwExplorerNode* node);
    static void SetCurrentServers(TwExplorerNode* node);

private:
    void Announce(binding::UString TwExplorerContentProperties::*member, const binding::UString& text);
    TwPropertySet& Wrapper();

    binding::Reference<binding::XPropertyAccessor> wrapper_;
    TwExplorerContentProperties content_;  // after wrapper_: destroyed first, so the wrapper hears of it
    binding::ListenerMap menuListeners_;   // under "PopupMenu" and the empty name
    int dialogs_ = 0;                      // property dialogs of the node running
};
