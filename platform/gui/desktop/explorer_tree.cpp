/*
 * Keeps one record per shown row in a map keyed by the tree list's id, turning list events into
 * node commands and node reports into list changes. Expanding, deleting and chosen menu entries go
 * through Run, which hands the node an Environment; children reported there, or through a
 * Listener's property change, arrive at AddChild and then AddNode. Both helpers hold a bare
 * pointer to the tree plus an id, so Forget must cut them off before the tree goes. A node's code
 * can add or remove rows while it runs, so ids are looked up again afterwards instead of keeping
 * iterators.
 */
#include "platform/gui/desktop/explorer_tree.h"

#include <exception>
#include <memory>
#include <utility>

#include "platform/binding/exceptions.h"
#include "platform/binding/interface_id.h"
#include "platform/binding/remote_object.h"
#include "platform/binding/sequence.h"
#include "platform/binding/service_manager.h"
#include "platform/gui/desktop/explorer_url.h"
#include "platform/gui/menu.h"
#include "platform/gui/message_box.h"

namespace desktop {

namespace {

constexpr char16_t kTitle[] = u"Title";
constexpr char16_t kNewChild[] = u"NewChild";
constexpr char16_t kDeleteMe[] = u"DeleteMe";
constexpr char16_t kSorting[] = u"Sorting";
constexpr char16_t kRename[] = u"Rename";
constexpr char16_t kHasFolder[] = u"HasFolder";
constexpr char16_t kViewDescription[] = u"ViewDescription";
constexpr char16_t kPopupMenu[] = u"PopupMenu";
constexpr char16_t kOpen[] = u"open";
constexpr char16_t kDelete[] = u"delete";
constexpr char16_t kShowPropertyDialog[] = u"showPropertyDialog";
constexpr char kIconPrefix[] = "QuorvelIcon;";
constexpr char kCommandFailed[] = "The command could not be carried out.";

// The box text for what a node threw.
std::string FailureText(const binding::Exception& e) {
    const std::string message = binding::Narrow(e.Message());
    return message.empty() ? std::string(kCommandFailed) : std::string(kCommandFailed) + "\n" + message;
}

// Orders two values of one property: texts, numbers and flags; values of
// other kinds count as equal.
int Compare(const binding::Any& a, const binding::Any& b) {
    binding::UString ta;
    binding::UString tb;
    // Both sides must hold the same kind for a comparison to count; a text against a number falls
    // through all three tests and gives 0, which leaves the decision to the next sorting level.
    if (a.GetString(ta) && b.GetString(tb)) return ta < tb ? -1 : (tb < ta ? 1 : 0);
    int32_t na = 0;
    int32_t nb = 0;
    if (a.GetInt32(na) && b.GetInt32(nb)) return na < nb ? -1 : (nb < na ? 1 : 0);
    bool fa = false;
    bool fb = false;
    // False sorts before true: false against true gives 0 - 1 = -1.
    if (a.GetBool(fa) && b.GetBool(fb)) return static_cast<int>(fa) - static_cast<int>(fb);
    return 0;
}

// The icon number of "QuorvelIcon;n"; -1 for anything else.
int32_t IconNumber(const std::string& description) {
    const std::string_view prefix(kIconPrefix);
    // At least one and at most five characters may follow the prefix. The upper bound keeps the
    // sum below at 99999 or less, so it cannot overflow.
    if (description.size() <= prefix.size() || description.size() > prefix.size() + 5 ||
        description.compare(0, prefix.size(), prefix) != 0)
        return -1;
    int32_t number = 0;
    for (size_t i = prefix.size(); i < description.size(); ++i) {
        if (description[i] < '0' || description[i] > '9') return -1;
        // "QuorvelIcon;12" gives 0 * 10 + 1 = 1, then 1 * 10 + 2 = 12.
        number = number * 10 + (description[i] - '0');
    }
    // Five digits can still exceed 16 bits: 65535 passes, 70000 gives -1.
    return number <= 0xFFFF ? number : -1;
}

}  // namespace

// Hands a node's property changes to the tree while both live.
class ExplorerTree::Listener final : public binding::RemoteObject, public binding::XPropertyChangeListener {
public:
    // Holds the id and not the record, so a change that arrives after the row was removed finds
    // nothing in the map and is dropped.
    Listener(ExplorerTree* tree, uint32_t id) : tree_(tree), id_(id) {}

    // References taken through the interface and through the class must share one count, so both
    // calls go to RemoteObject's.
    void acquire() noexcept override { RemoteObject::acquire(); }
    void release() noexcept override { RemoteObject::release(); }
    bool queryInterface(binding::InterfaceKey key, binding::Reference<binding::XInterface>& out) override {
        if (key == binding::keys::kXPropertyChangeListener || key == binding::keys::kXEventListener) {
            out = binding::Reference<binding::XInterface>(static_cast<binding::XPropertyChangeListener*>(this));
            return true;
        }
        return RemoteObject::queryInterface(key, out);
    }
    binding::RemoteObject* castTo(const binding::ClassRecord* record) override { return RemoteObject::castTo(record); }

    void propertyChange(const binding::PropertyChangeEvent& event) override {
        if (tree_ != nullptr) tree_->PropertyChanged(id_, event);
    }
    // The row does not follow the node's disposal; it stays until RemoveNode takes it out.
    void disposing(const binding::EventObject&) override {}
    // The node may still hold a reference to this listener after the tree let go, so the pointer
    // is cleared and later changes do nothing.
    void Forget() { tree_ = nullptr; }

private:
    ExplorerTree* tree_;
    uint32_t id_;
};

// What a node hears back from a command: children it found, and the end.
// An "open" may report children long after Execute returned.
class ExplorerTree::Environment final : public binding::RemoteObject, public XExplorerCommandEnvironment {
public:
    Environment(ExplorerTree* tree, uint32_t id) : tree_(tree), id_(id) {}

    void acquire() noexcept override { RemoteObject::acquire(); }
    void release() noexcept override { RemoteObject::release(); }
    bool queryInterface(binding::InterfaceKey key, binding::Reference<binding::XInterface>& out) override {
        if (key == ExplorerCommandEnvironmentKey()) {
            out = binding::Reference<binding::XInterface>(static_cast<XExplorerCommandEnvironment*>(this));
            return true;
        }
        return RemoteObject::queryInterface(key, out);
    }
    binding::RemoteObject* castTo(const binding::ClassRecord* record) override { return RemoteObject::castTo(record); }

    // Finishing sets both flags and aborting only the first, so Run can tell a completed "delete"
    // from one that was given up.
    void CommandFinished(const ExplorerCommandEvent&) override { ended_ = finished_ = true; }
    void CommandAborted(const ExplorerCommandEvent&) override { ended_ = true; }
    // The child goes under the node the command was run on, whatever source the event names.
    // AddChild copes with repeats and with a parent that has left the tree.
    void ChildFound(const ExplorerCommandEvent&, int32_t, const binding::UString& text) override {
        if (tree_ != nullptr) tree_->AddChild(id_, binding::Narrow(text));
    }
    bool HasEnded() const { return ended_; }
    bool HasFinished() const { return finished_; }
    void Forget() { tree_ = nullptr; }

private:
    ExplorerTree* tree_;
    uint32_t id_;
    bool ended_ = false;
    bool finished_ = false;  // ended, and not aborted
};

ExplorerTree::ExplorerTree(const gui::TreeList& list, IconSource icons, Opener opener)
    : list_(list), icons_(std::move(icons)), opener_(std::move(opener)) {
    // The handlers capture this, so they must not outlive the tree; the destructor clears each of
    // them.
    list_.SetExpandHandler([this](uint32_t id) { Expand(id); });
    list_.SetSelectHandler([this] { (void)Activate(list_.GetCurNode()); });
    list_.SetContextMenuHandler([this](uint32_t id, gui::Point at) { ShowContextMenu(id, at); });
    // A row can be edited only when its node's "Rename" property names something; Rename below
    // writes to the property named there.
    list_.SetEditHandlers([this](uint32_t id) { return !Text(id, kRename).empty(); },
                          [this](uint32_t id, const std::string& text) { return Rename(id, text); });
}

// The handlers go first so that taking rows out of the list cannot call back into a tree being
// destroyed. The environments are cut off next, because a node may keep one and report children
// later. Removing the root then takes its whole subtree and unregisters the listeners.
ExplorerTree::~ExplorerTree() {
    list_.SetExpandHandler(nullptr);
    list_.SetSelectHandler(nullptr);
    list_.SetContextMenuHandler(nullptr);
    list_.SetEditHandlers(nullptr, nullptr);
    for (const auto& environment : environments_) environment->Forget();
    if (root_ != 0) RemoveNode(root_);
}

bool ExplorerTree::ShowRoot() {
    if (root_ != 0) return true;
    // Parent 0 means no parent. Ids start at 1, so 0 is free to mean "none" and can double as the
    // failure result.
    root_ = AddNode(0, std::string(), kExplorerRootUrl);
    return root_ != 0;
}

uint32_t ExplorerTree::FindChild(uint32_t parent, std::string_view text) const {
    // Matches the text the parent reported, not the title on screen, which may differ or repeat
    // among siblings. This walks all nodes, not just the parent's.
    for (const auto& [id, node] : nodes_) {
        if (node.parent == parent && node.text == text) return id;
    }
    return 0;
}

std::string ExplorerTree::GetUrl(uint32_t id) const {
    const auto found = nodes_.find(id);
    return found != nodes_.end() ? found->second.url : std::string();
}

binding::Reference<binding::XInterface> ExplorerTree::GetNode(uint32_t id) const {
    const auto found = nodes_.find(id);
    return found != nodes_.end() ? found->second.object : binding::Reference<binding::XInterface>();
}

// Asks a throwaway node that never enters the map or the list. A missing class, a refused URL and
// an exception all count as naming nothing.
bool ExplorerTree::NamesSomething(const std::string& url) const {
    const std::u16string service = ExplorerServiceName(KindOfExplorerUrl(url));
    if (service.empty()) return false;
    try {
        const auto probe = binding::ServiceManager::Instance().CreateInstance(binding::UString(service));
        const auto content = binding::QueryInterfaceAs<XExplorerContent>(probe.get(), ExplorerContentKey());
        return content && content->SetOwnURL(binding::Wide(url));
    } catch (const binding::Exception&) {
        return false;
    }
}

uint32_t ExplorerTree::AddNode(uint32_t parent, const std::string& text, const std::string& url) {
    const std::u16string service = ExplorerServiceName(KindOfExplorerUrl(url));
    if (service.empty()) return 0;
    Node node;
    node.parent = parent;
    node.text = text;
    node.url = url;
    try {
        node.object = binding::ServiceManager::Instance().CreateInstance(binding::UString(service));
        const auto content = binding::QueryInterfaceAs<XExplorerContent>(node.object.get(), ExplorerContentKey());
        node.properties =
            binding::QueryInterfaceAs<binding::XPropertyAccessor>(node.object.get(), binding::keys::kXPropertyAccessor);
        // The commands part is optional: a node without it is still shown, and Run and Commands
        // test for it. The content and property parts are required.
        node.commands = binding::QueryInterfaceAs<XExplorerCommands>(node.object.get(), ExplorerCommandsKey());
        // A node that names nothing that exists is not shown.
        if (!content || !node.properties || !content->SetOwnURL(binding::Wide(url))) return 0;
    } catch (const binding::Exception&) {
        return 0;
    }
    // The id is drawn only once the node accepted its URL. Ids count upwards and are not handed
    // back on removal, so a late report cannot land on a newer row.
    const uint32_t id = nextId_++;
    node.listener = binding::Reference<Listener>(new Listener(this, id));
    // The record must be in the map before the row is placed, because PlaceOf reads the new
    // child's sorting values through it. If the list refuses the row, the record is taken out
    // again.
    nodes_.emplace(id, std::move(node));
    if (!list_.InsertNodeAt(id, parent, std::string(), PlaceOf(parent, id))) {
        nodes_.erase(id);
        return 0;
    }
    ShowTitle(id, Text(id, kTitle));
    Node& added = nodes_.at(id);
    try {
        // One registration with an empty name covers the properties the tree follows;
        // PropertyChanged tells them apart by name. If registering throws, the row stays but its
        // changes are not followed.
        added.properties->AddChangeListener(binding::UString(), binding::Reference<binding::XPropertyChangeListener>(
                                                                    added.listener.get()));
    } catch (const binding::Exception&) {
    }
    bool hasFolder = false;
    // Only a flag that reads as true makes the row expandable; a missing or unreadable "HasFolder"
    // counts as false. No children are fetched here, that waits for Expand.
    list_.SetNodeExpandable(id, Value(id, kHasFolder).GetBool(hasFolder) && hasFolder);
    ShowIcon(id);
    return id;
}

void ExplorerTree::AddChild(uint32_t parent, const std::string& text) {
    const auto found = nodes_.find(parent);
    // The same child may be reported by "open" and again by "NewChild"; the second report finds
    // the first one's text and is ignored.
    if (found == nodes_.end() || FindChild(parent, text) != 0) return;
    (void)AddNode(parent, text, JoinExplorerUrl(found->second.url, text));
}

void ExplorerTree::RemoveNode(uint32_t id) {
    const auto found = nodes_.find(id);
    if (found == nodes_.end()) return;
    // The children's ids are collected first, since removing them erases from the map being
    // walked.
    std::vector<uint32_t> children;
    for (const auto& [child, node] : nodes_) {
        if (node.parent == id) children.push_back(child);
    }
    for (const uint32_t child : children) RemoveNode(child);
    // The record is moved out before it is erased, so the node, its properties and its listener
    // stay alive for the unregistering below.
    Node node = std::move(nodes_.at(id));
    nodes_.erase(id);
    // Clearing the root id lets ShowRoot make a new root later.
    if (id == root_) root_ = 0;
    // Forget comes before the unregistering, so a change sent meanwhile, or after a failed
    // unregistering, no longer reaches the tree.
    node.listener->Forget();
    try {
        node.properties->RemoveChangeListener(binding::UString(), binding::Reference<binding::XPropertyChangeListener>(
                                                                      node.listener.get()));
    } catch (const binding::Exception&) {
    }
    list_.RemoveNode(id);
}

void ExplorerTree::PropertyChanged(uint32_t id, const binding::PropertyChangeEvent& event) {
    const auto found = nodes_.find(id);
    if (found == nodes_.end()) return;
    binding::UString value;
    (void)event.newValue.GetString(value);
    const std::string text = binding::Narrow(value);
    if (event.propertyName == binding::UString(kNewChild)) {
        // The value is the child's text relative to this node, the same form that ChildFound
        // gives.
        if (!text.empty()) AddChild(id, text);
    } else if (event.propertyName == binding::UString(kDeleteMe)) {
        // The node that sends "DeleteMe" is the parent; the value names which child goes. An empty
        // or unknown text gives id 0 and removes nothing.
        if (const uint32_t child = !text.empty() ? FindChild(id, text) : 0) RemoveNode(child);
    } else if (event.propertyName == binding::UString(kTitle)) {
        ShowTitle(id, text);
        // The title may be one of the parent's sorting keys, so the row's place is worked out
        // anew.
        list_.MoveNode(id, PlaceOf(found->second.parent, id));
    } else if (event.propertyName == binding::UString(kViewDescription)) {
        ShowIcon(id);
    }
}

// Counts the siblings that belong before the child and stops at the first that belongs after it,
// which relies on the list being in sorted order already. With ascending titles "a" and "c", a
// child "b" compares -1 against "a" (place 1) and 1 against "c" (stop), so it goes to index 1.
// Without sorting levels each comparison is 0 and the child goes last.
size_t ExplorerTree::PlaceOf(uint32_t parent, uint32_t child) const {
    const std::vector<uint32_t> siblings = list_.GetChildNodes(parent);
    std::vector<SortingInfo> levels;
    if (parent != 0) {
        binding::Sequence sorting;
        // The element type is checked before Element reads the entries as SortingInfo; a sequence
        // of another type is treated as no sorting.
        if (Value(parent, kSorting).GetSequence(sorting) && sorting.ElementType() == SortingInfoType()) {
            for (size_t i = 0; i < sorting.Length(); ++i) levels.push_back(sorting.Element<SortingInfo>(i));
        }
    }
    std::vector<binding::Any> keys;
    // The child's values are read once here; the siblings' are read during the comparison, and
    // only as far as the levels before them tie.
    for (const SortingInfo& level : levels) keys.push_back(Value(child, level.PropertyName));
    size_t place = 0;
    for (const uint32_t sibling : siblings) {
        // When a row is moved it is already in the list and must not count itself.
        if (sibling == child) continue;
        int order = 0;
        for (size_t i = 0; i < levels.size() && order == 0; ++i) {
            order = Compare(Value(sibling, levels[i].PropertyName), keys[i]);
            if (!levels[i].Ascending) order = -order;
        }
        // Equal ones keep the order they came in.
        if (order <= 0) ++place;
        else break;
    }
    return place;
}

// An unknown id and a throwing node both give an empty value, so callers fall back to their
// defaults without handling exceptions themselves.
binding::Any ExplorerTree::Value(uint32_t id, const binding::UString& name) const {
    const auto found = nodes_.find(id);
    if (found == nodes_.end()) return binding::Any();
    try {
        return found->second.properties->GetPropertyValue(name);
    } catch (const binding::Exception&) {
        return binding::Any();
    }
}

std::string ExplorerTree::Text(uint32_t id, const binding::UString& name) const {
    binding::UString text;
    (void)Value(id, name).GetString(text);
    return binding::Narrow(text);
}

std::vector<std::string> ExplorerTree::Commands(uint32_t id) const {
    std::vector<std::string> names;
    const auto found = nodes_.find(id);
    if (found == nodes_.end() || !found->second.commands) return names;
    // Names read before an exception are kept; a sequence of anything but strings yields none.
    try {
        const binding::Sequence commands = found->second.commands->GetCommands();
        for (size_t i = 0; i < commands.Length(); ++i)
            if (commands.ElementType() == binding::StringType())
                names.push_back(binding::Narrow(commands.Element<binding::UString>(i)));
    } catch (const binding::Exception&) {
    }
    return names;
}

void ExplorerTree::ShowIcon(uint32_t id) {
    const int32_t number = IconNumber(Text(id, kViewDescription));
    // Without a usable number the row keeps the images it has.
    if (number < 0 || !icons_) return;
    const gui::Image image = icons_(number);
    list_.SetNodeImages(id, image, image);
}

void ExplorerTree::ShowTitle(uint32_t id, const std::string& title) {
    // A title of blanks alone would show as an empty line.
    if (title.find_first_not_of(" \t\r\n") != std::string::npos) list_.SetNodeText(id, title);
    else list_.SetNodeText(id, nodes_.at(id).parent == 0 ? kUntitledRootText : kUntitledText);
}

void ExplorerTree::ShowError(const std::string& why) const {
    gui::MessageBox box(list_, gui::kMessageOk | gui::kMessageError, why);
    (void)box.Execute();
}

void ExplorerTree::Expand(uint32_t id) {
    const auto found = nodes_.find(id);
    if (found == nodes_.end() || found->second.opened) return;
    // Set before the command runs, so an expand event raised meanwhile does not start "open"
    // again. It stays set when the command fails, so expanding again does not retry.
    found->second.opened = true;
    (void)Run(id, binding::UString(kOpen), binding::Any());
}

bool ExplorerTree::Activate(uint32_t id) {
    const std::string url = GetUrl(id);
    // An unknown id has an empty URL and so opens nothing.
    return !url.empty() && opener_ && opener_(binding::Wide(url));
}

// True means that Execute returned without throwing, not that the command finished; a node without
// commands gives false.
bool ExplorerTree::Run(uint32_t id, const binding::UString& command, const binding::Any& argument) {
    const auto found = nodes_.find(id);
    if (found == nodes_.end() || !found->second.commands) return false;
    // The node may go while its command runs (a "DeleteMe" of its parent).
    const binding::Reference<XExplorerCommands> commands = found->second.commands;
    const binding::Reference<Environment> environment(new Environment(this, id));
    // Kept beyond this call because children may still be reported through it, and the destructor
    // needs to reach it to cut it off.
    environments_.push_back(environment);
    try {
        commands->Execute(command, argument, binding::Reference<XExplorerCommandEnvironment>(environment.get()));
    } catch (const binding::Exception& e) {
        ShowError(FailureText(e));
        return false;
    }
    // A node that deleted what it shows need not say so (a parent announces
    // only some removals): a new node of its class tells whether its URL
    // still names anything.
    const auto still = nodes_.find(id);
    // The probe comes last because it creates a node; the cheaper tests limit it to a finished
    // "delete" whose row is still there. If the URL still names something, the row stays.
    if (command == binding::UString(kDelete) && environment->HasFinished() && still != nodes_.end() &&
        !NamesSomething(still->second.url))
        RemoveNode(id);
    return true;
}

bool ExplorerTree::Delete(uint32_t id) {
    if (nodes_.find(id) == nodes_.end()) return false;
    gui::MessageBox box(list_, gui::kMessageYesNo | gui::kMessageQuestion,
                        "Delete \"" + list_.GetNodeText(id) + "\"?");
    if (box.Execute() != gui::kAnswerYes) return false;
    binding::Any confirmed;
    // The argument passes the user's yes on to the node. Run looks the id up again, since the row
    // may have gone while the box was open.
    confirmed.SetBool(true);
    return Run(id, binding::UString(kDelete), confirmed);
}

bool ExplorerTree::Rename(uint32_t id, const std::string& text) {
    // "Rename" holds the name of the property to write, not a name for the node: if it reads
    // "Title", the new text is stored in "Title". The row's text is not set here; a change event
    // from the node brings it through PropertyChanged.
    const std::string property = Text(id, kRename);
    if (property.empty() || text.empty()) return false;
    binding::Any value;
    value.SetString(binding::Wide(text));
    try {
        nodes_.at(id).properties->SetPropertyValue(binding::Wide(property), value);
    } catch (const binding::Exception& e) {
        ShowError(FailureText(e));
        return false;
    }
    return true;
}

void ExplorerTree::ShowContextMenu(uint32_t id, gui::Point at) {
    if (nodes_.find(id) == nodes_.end()) return;
    gui::Menu menu;
    std::vector<binding::UString> entryCommands;
    binding::Sequence entries;
    if (Value(id, kPopupMenu).GetSequence(entries) && entries.ElementType() == ExplorerMenuEntryType()) {
        // Item ids are i + 1, so the last possible one is 0xF000, just below the desktop's own ids
        // from 0xF001, and the cast to 16 bits loses nothing.
        for (size_t i = 0; i < entries.Length() && i < kMenuProperties - 1; ++i) {
            const ExplorerMenuEntry& entry = entries.Element<ExplorerMenuEntry>(i);
            // Stored for separators and refused items too, so that item n always matches index n -
            // 1. With a command, a separator and another command, the third entry has id 3 and its
            // command is at index 2.
            entryCommands.push_back(entry.Command);
            if ((entry.Flags & kMenuEntrySeparator) != 0) {
                menu.InsertSeparator();
                continue;
            }
            const uint16_t item = static_cast<uint16_t>(i + 1);
            if (!menu.InsertItem(item, binding::Narrow(entry.Text))) continue;
            menu.SetItemCommand(item, binding::Narrow(entry.Command));
            menu.CheckItem(item, (entry.Flags & kMenuEntryChecked) != 0);
            menu.EnableItem(item, (entry.Flags & kMenuEntryDisabled) == 0);
        }
    }
    const std::vector<std::string> commands = Commands(id);
    const auto offers = [&commands](const char16_t* name) {
        const std::string wanted = binding::Narrow(binding::UString(name));
        for (const std::string& command : commands)
            if (command == wanted) return true;
        return false;
    };
    // The separator divides the node's entries from the desktop's own and is left out when the
    // node gave none.
    if (menu.GetItemCount() > 0) menu.InsertSeparator();
    if (offers(kShowPropertyDialog)) (void)menu.InsertItem(kMenuProperties, kPropertiesText);
    if (offers(kDelete)) (void)menu.InsertItem(kMenuDelete, kDeleteText);
    // Renaming is offered by property, not by command, with the same test that allows editing in
    // the list.
    if (!Text(id, kRename).empty()) (void)menu.InsertItem(kMenuRename, kRenameText);
    const uint16_t chosen = menu.Execute(list_, at);
    // 0 is no item's id, as the ids start at 1; it ends the menu without running anything.
    if (chosen == 0) return;
    if (chosen == kMenuProperties) (void)Run(id, binding::UString(kShowPropertyDialog), binding::Any());
    else if (chosen == kMenuDelete) (void)Delete(id);
    else if (chosen == kMenuRename) list_.StartEditNode(id);
    else if (chosen <= entryCommands.size()) (void)Run(id, entryCommands[chosen - 1], binding::Any());
}

}  // namespace desktop
