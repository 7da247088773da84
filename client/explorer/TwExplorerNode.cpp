/*
 * Presents a node's content to the desktop as a property set and runs the node's commands.
 * Property calls come to the node, which answers for the popup menu itself and passes the rest to
 * the wrapper over content_; a title write visits the derived class on the way. Commands go
 * through Execute to the class's RunCommand, whose result decides whether the environment is told
 * of the finish here. Helpers save the configuration and undo a change that could not be saved.
 * Menu listeners are kept apart from the wrapper's, since the wrapper does not know that property.
 */
#include "client/explorer/TwExplorerNode.h"

#include <utility>

#include "client/session/TwClientSession.h"
#include "core/remote/TwPropertySet.h"
#include "core/values/TwResId.h"
#include "platform/binding/exceptions.h"
#include "platform/binding/immortal.h"
#include "platform/gui/application.h"
#include "platform/osl/mutex.h"

namespace {

using binding::Any;
using binding::Reference;
using binding::Sequence;
using binding::UString;

// Plain pointers that keep no node alive; the setters store whatever they are given, null
// included.
TwExplorerNode* gCurrentRoot = nullptr;     // GUI thread
TwExplorerNode* gCurrentServers = nullptr;  // GUI thread

bool IsPopupMenu(const UString& name) { return name == UString(TwExplorerNode::kPopupMenu); }

binding::Property PopupMenuProperty() {
    binding::Property property;
    property.name = UString(TwExplorerNode::kPopupMenu);
    property.handle = TwExplorerNode::kPopupMenuHandle;
    property.type = desktop::PopupMenuType();
    property.attributes = TwExplorerNode::kPopupMenuAttributes;
    return property;
}

}  // namespace

const binding::ClassRecord* TwExplorerNode::StaticClassRecord() {
    static binding::detail::Immortal<const binding::ClassRecord> record(
        binding::ClassRecord{UString(u"TwExplorerNode"), binding::RemoteObject::StaticClassRecord(), {}, {}});
    return record.get();
}

TwExplorerNode::TwExplorerNode() {
    // The content class's descriptor is initialised before a wrapper is made over content_.
    GetTwExplorerContentPropertiesClass();
    TwPropertySet::GetWrapper(wrapper_, gui::Application::GetGlobalLock(), &content_, 0);
    for (const char16_t* name : {u"MessageId", u"Title"}) {
        // Each level is inserted at the current count, so MessageId lands at 0 and Title at 1,
        // which makes Title the second sort key.
        desktop::SortingInfo level{UString(name), true};
        content_.Sorting.Insert(content_.Sorting.Count(), &level);
    }
}

TwExplorerNode::~TwExplorerNode() {
    // The wrapper is reference counted and may outlive the node, but it does not own content_. It
    // is detached under the lock it was made for, while content_ still exists.
    const osl::Guard lock(gui::Application::GetGlobalLock());
    content_.DetachWrapper();
}

binding::RemoteObject* TwExplorerNode::castTo(const binding::ClassRecord* record) {
    // The order matters: the node's own class record wins over the base, and the wrapper is asked
    // last, so a cast that the node can answer itself does not end up at the wrapper.
    if (record == nullptr || GetClassRecord()->IsA(record)) return this;
    if (binding::RemoteObject* base = RemoteObject::castTo(record)) return base;
    // The content's wrapper answers for the property set.
    return wrapper_->castTo(record);
}

bool TwExplorerNode::queryInterface(binding::InterfaceKey key, Reference<binding::XInterface>& out) {
    if (key == binding::keys::kXPropertyAccessor) {
        out.Set(static_cast<binding::XPropertyAccessor*>(this));
    } else if (key == binding::keys::kXPropertyCatalog) {
        out.Set(static_cast<binding::XPropertyCatalog*>(this));
    } else if (key == desktop::ExplorerContentKey()) {
        out.Set(static_cast<desktop::XExplorerContent*>(this));
    } else if (key == desktop::ExplorerCommandsKey()) {
        out.Set(static_cast<desktop::XExplorerCommands*>(this));
    } else {
        return RemoteObject::queryInterface(key, out);
    }
    return true;
}

TwPropertySet& TwExplorerNode::Wrapper() { return *TwPropertySet::CastTo(wrapper_.get()); }

Reference<binding::XPropertyCatalog> TwExplorerNode::GetInfo() {
    // The node and not the wrapper is handed out as the catalog; otherwise "PopupMenu" would be
    // absent from the description.
    return Reference<binding::XPropertyCatalog>(static_cast<binding::XPropertyCatalog*>(this));
}

void TwExplorerNode::SetPropertyValue(const UString& name, const Any& value) {
    if (IsPopupMenu(name)) return;
    if (name == UString(u"Title")) {
        UString title;
        // A throw from OnTitleChange leaves before the wrapper is written, so the old title stays
        // and no change event fires. A value that is not text skips the hook but still goes to the
        // wrapper.
        if (value.GetString(title)) OnTitleChange(title);
    }
    wrapper_->SetPropertyValue(name, value);
}

Any TwExplorerNode::GetPropertyValue(const UString& name) {
    if (!IsPopupMenu(name)) return wrapper_->GetPropertyValue(name);
    // The menu is built anew on each read, so it reflects the node's state at that moment.
    const Sequence entries = GetPopupMenu();
    return Any(desktop::PopupMenuType(), &entries);
}

void TwExplorerNode::AddChangeListener(const UString& name,
                                       const Reference<binding::XPropertyChangeListener>& listener) {
    // An empty name means every property, so such a listener is registered twice: here for the
    // menu and with the wrapper for the rest. A "PopupMenu" listener is kept only here, and one
    // for "Title" only with the wrapper.
    if (name.IsEmpty() || IsPopupMenu(name)) {
        menuListeners_.Add(name, Reference<binding::XInterface>(listener.get()));
        if (IsPopupMenu(name)) return;
    }
    wrapper_->AddChangeListener(name, listener);
}

void TwExplorerNode::RemoveChangeListener(const UString& name,
                                          const Reference<binding::XPropertyChangeListener>& listener) {
    // Mirrors AddChangeListener: a listener under the empty name has to be removed from both
    // places, or one of them would go on calling it.
    if (name.IsEmpty() || IsPopupMenu(name)) {
        (void)menuListeners_.Remove(name, Reference<binding::XInterface>(listener.get()));
        if (IsPopupMenu(name)) return;
    }
    wrapper_->RemoveChangeListener(name, listener);
}

Sequence TwExplorerNode::GetProperties() {
    const Sequence content = Wrapper().GetProperties();
    // One slot more than the wrapper reports: with 13 content properties the sequence holds 14,
    // and "PopupMenu" first goes to index 13.
    Sequence all(binding::PropertyType(), content.Length() + 1);
    for (size_t i = 0; i < content.Length(); ++i) {
        all.Element<binding::Property>(i) = content.Element<binding::Property>(i);
    }
    all.Element<binding::Property>(content.Length()) = PopupMenuProperty();
    // Sorting comes after the append because the extra entry was simply put last.
    TwPropertySet::SortPropertiesByName(all);
    return all;
}

binding::Property TwExplorerNode::GetPropertyByName(const UString& name) {
    if (IsPopupMenu(name)) return PopupMenuProperty();
    return Wrapper().GetPropertyByName(name);
}

bool TwExplorerNode::HasPropertyByName(const UString& name) {
    return IsPopupMenu(name) || Wrapper().HasPropertyByName(name);
}

UString TwExplorerNode::GetOwnURL() {
    const osl::Guard lock(gui::Application::GetGlobalLock());
    return content_.OwnURL;
}

bool TwExplorerNode::SetOwnURL(const UString& url) {
    const osl::Guard lock(gui::Application::GetGlobalLock());
    content_.OwnURL = url;
    return true;
}

UString TwExplorerNode::GetTitle() {
    const osl::Guard lock(gui::Application::GetGlobalLock());
    return content_.Title;
}

Sequence TwExplorerNode::GetCommands() {
    const std::span<const char16_t* const> names = CommandNames();
    Sequence out(binding::StringType(), names.size());
    for (size_t i = 0; i < names.size(); ++i) out.Element<UString>(i) = UString(names[i]);
    return out;
}

void TwExplorerNode::Execute(const UString& command, const Any& argument,
                             const Reference<desktop::XExplorerCommandEnvironment>& environment) {
    // The command may drop the desktop's last reference to this node.
    const Reference<binding::XInterface> self(static_cast<desktop::XExplorerCommands*>(this));
    const desktop::ExplorerCommandEvent event = desktop::MakeCommandEvent(self.get(), command, argument);
    // Starts as true, so a "delete" without confirmation skips RunCommand and is still reported as
    // finished.
    bool finish = true;
    if (command != UString(u"delete") || IsConfirmed(argument)) {
        finish = RunCommand(command, argument, event, environment);
    }
    // A command that aborted, or that finishes later, returned false; reporting it here as well
    // would give the environment two endings for one event.
    if (finish && environment) environment->CommandFinished(event);
}

void TwExplorerNode::SaveRename(const std::function<void()>& undo) {
    // A count and not a flag, so with nested DialogScopes saving at once resumes only after the
    // last one has gone.
    if (dialogs_ > 0) return;
    TwClientSession& session = TwClientSession::Get();
    if (session.SaveOptions()) return;
    // Undo has to run before the throw, since nothing after it does. When called from
    // OnTitleChange, the exception also stops SetPropertyValue short of the wrapper.
    undo();
    throw binding::Exception(binding::Wide(session.SaveFailureText()));
}

bool TwExplorerNode::SaveOrAbort(const std::function<void()>& undo, const desktop::ExplorerCommandEvent& event,
                                 const Reference<desktop::XExplorerCommandEnvironment>& environment) {
    // On failure CommandAborted has been sent by the time false is returned; RunCommand should
    // pass that false on so that Execute does not send CommandFinished too.
    if (TwClientSession::Get().SaveOptionsOrTell()) return true;
    undo();
    if (environment) environment->CommandAborted(event);
    return false;
}

bool TwExplorerNode::IsConfirmed(const Any& argument) {
    bool confirmed = false;
    // GetBool fails for an argument that holds no boolean, so a missing or differently typed
    // argument counts as not confirmed.
    return argument.GetBool(confirmed) && confirmed;
}

Sequence TwExplorerNode::GetPopupMenu() {
    std::vector<desktop::ExplorerMenuEntry> entries;
    FillPopupMenu(entries);
    return Sequence(desktop::ExplorerMenuEntryType(), entries.data(), entries.size());
}

desktop::ExplorerMenuEntry TwExplorerNode::MenuEntry(uint16_t textId, const char16_t* command, int32_t flags) {
    desktop::ExplorerMenuEntry entry;
    entry.Text = TwResId(textId).LoadUString();
    entry.Command = UString(command);
    entry.Flags = flags;
    return entry;
}

desktop::ExplorerMenuEntry TwExplorerNode::MenuSeparator() {
    desktop::ExplorerMenuEntry entry;
    entry.Flags = desktop::kMenuEntrySeparator;
    return entry;
}

void TwExplorerNode::RefreshPopupMenu() {
    binding::PropertyChangeEvent event;
    event.source = Reference<binding::XInterface>(static_cast<binding::XPropertyAccessor*>(this));
    event.propertyName = UString(kPopupMenu);
    event.propertyHandle = kPopupMenuHandle;
    // The menu is built once, and both groups of listeners get the same event.
    event.newValue = GetPropertyValue(event.propertyName);
    // Listeners under "PopupMenu" come first, then those under the empty name; one registered
    // under both is told twice.
    for (const UString& name : {event.propertyName, UString()}) {
        for (const Reference<binding::XInterface>& l : menuListeners_.Find(name)) {
            // The map keeps listeners as XInterface, so the listener interface has to be recovered
            // before the call.
            if (auto* listener = dynamic_cast<binding::XPropertyChangeListener*>(l.get())) {
                listener->propertyChange(event);
            }
        }
    }
}

TwExplorerNode* TwExplorerNode::GetCurrentRoot() { return gCurrentRoot; }
TwExplorerNode* TwExplorerNode::GetCurrentServers() { return gCurrentServers; }
void TwExplorerNode::SetCurrentRoot(TwExplorerNode* node) { gCurrentRoot = node; }
void TwExplorerNode::SetCurrentServers(TwExplorerNode* node) { gCurrentServers = node; }

void TwExplorerNode::AnnounceNewChild(const UString& text) { Announce(&TwExplorerContentProperties::NewChild, text); }

void TwExplorerNode::AnnounceDeleteChild(const UString& text) {
    Announce(&TwExplorerContentProperties::DeleteMe, text);
}

void TwExplorerNode::Announce(UString TwExplorerContentProperties::*member, const UString& text) {
    const osl::Guard lock(gui::Application::GetGlobalLock());
    // Cleared before BeginChange, so that the bracketed change runs from empty to text. Inside the
    // bracket, announcing "A" a second time would begin and end with "A" and look like no change.
    content_.*member = UString();
    TwPropertySet& wrapper = Wrapper();
    wrapper.BeginChange();
    content_.*member = text;
    wrapper.EndChange();
}
