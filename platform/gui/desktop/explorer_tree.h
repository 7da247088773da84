// The desktop's explorer: a tree list of content nodes. The root is made by
// its service name under the URL ".component:tw"; every other node by the
// class its URL's keys name, its URL the parent's joined with the text the
// parent reported (explorer_url.h). Expanding a node runs its "open" once;
// the node's "NewChild", "DeleteMe" and "Title" changes are followed, its
// "Sorting" orders its children and its "ViewDescription" gives the icon.
// The context menu is the node's "PopupMenu" with Properties, Delete and
// Rename of the desktop's own; a node whose finished "delete" left its URL
// naming nothing leaves the tree. Choosing a node opens its URL. What a node's
// command throws is shown in a message box, never passed on. GUI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/binding/any.h"
#include "platform/binding/property_set.h"
#include "platform/binding/reference.h"
#include "platform/binding/ustring.h"
#include "platform/gui/desktop/explorer_content.h"
#include "platform/gui/image.h"
#include "platform/gui/tree_list.h"

namespace desktop {

class ExplorerTree {
public:
    // The desktop's own menu entries, after the node's.
    static constexpr uint16_t kMenuProperties = 0xF001;
    static constexpr uint16_t kMenuDelete = 0xF002;
    static constexpr uint16_t kMenuRename = 0xF003;
    static constexpr char kPropertiesText[] = "Properties";
    static constexpr char kDeleteText[] = "Delete";
    static constexpr char kRenameText[] = "Rename";
    // Shown for a node without a title: the root, else any other.
    static constexpr char kUntitledRootText[] = "Schedule";
    static constexpr char kUntitledText[] = "(no name)";

    // The image of icon number n ("QuorvelIcon;n"); an empty image for none.
    using IconSource = std::function<gui::Image(int32_t number)>;
    // Opens a node's URL in a frame; false when nothing takes the URL.
    using Opener = std::function<bool(const binding::UString& url)>;

    ExplorerTree(const gui::TreeList& list, IconSource icons, Opener opener);
    ~ExplorerTree();
    ExplorerTree(const ExplorerTree&) = delete;
    ExplorerTree& operator=(const ExplorerTree&) = delete;

    // Makes and shows the root; false when no node could be made.
    [[nodiscard]] bool ShowRoot();

    // Tree list ids; 0 for none.
    uint32_t GetRoot() const { return root_; }
    // The child that parent reported by text.
    uint32_t FindChild(uint32_t parent, std::string_view text) const;
    std::string GetUrl(uint32_t id) const;
    binding::Reference<binding::XInterface> GetNode(uint32_t id) const;
    const gui::TreeList& GetList() const { return list_; }

    // As the user's actions on a node: expanding (runs "open" the first
    // time), choosing it (opens its URL; false when nothing took it), its
    // context menu at a point of the list, Delete (asks first; true when
    // the node was asked to delete) and Rename (true when the node took it).
    void Expand(uint32_t id);
    bool Activate(uint32_t id);
    void ShowContextMenu(uint32_t id, gui::Point at);
    bool Delete(uint32_t id);
    bool Rename(uint32_t id, const std::string& text);
    // Runs command on the node; false when the node threw (shown) or is gone.
    bool Run(uint32_t id, const binding::UString& command, const binding::Any& argument);

private:
    class Listener;
    class Environment;

    struct Node {
        uint32_t parent = 0;
        std::string text;  // as the parent reported it
        std::string url;
        binding::Reference<binding::XInterface> object;
        binding::Reference<binding::XPropertyAccessor> properties;
        binding::Reference<XExplorerCommands> commands;
        binding::Reference<Listener> listener;
        bool opened = false;  // "open" ran
    };

    // Whether a new node of url's class takes url (names something that exists).
    bool NamesSomething(const std::string& url) const;
    // Makes the node of url under parent; 0 when it names none or the node
    // refuses it.
    uint32_t AddNode(uint32_t parent, const std::string& text, const std::string& url);
    void AddChild(uint32_t parent, const std::string& text);
    void RemoveNode(uint32_t id);
    void PropertyChanged(uint32_t id, const binding::PropertyChangeEvent& event);
    // Where a child goes among parent's other children by the parent's sorting.
    size_t PlaceOf(uint32_t parent, uint32_t child) const;
    binding::Any Value(uint32_t id, const binding::UString& name) const;
    std::string Text(uint32_t id, const binding::UString& name) const;
    std::vector<std::string> Commands(uint32_t id) const;
    void ShowIcon(uint32_t id);
    void ShowTitle(uint32_t id, const std::string& title);
    void ShowError(const std::string& why) const;

    gui::TreeList list_;
    IconSource icons_;
    Opener opener_;
    std::map<uint32_t, Node> nodes_;
    std::vector<binding::Reference<Environment>> environments_;  // told when the tree goes
    uint32_t root_ = 0;
    uint32_t nextId_ = 1;
};

}  // namespace desktop
