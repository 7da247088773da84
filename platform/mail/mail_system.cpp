/*
 * Makes, renders and files outgoing mail through objects reached by interface key. A mail system
 * opens folders by URL, folders make messages and out-boxes, and a message made by an out-box
 * keeps a reference to it. A caller sets properties on a message and then executes its insert
 * command, which renders them to MIME and passes the result to OutBox::File; that spools it when
 * delivery is running and then keeps it in memory. Message bodies are trees of data containers.
 * Containers, messages and out-boxes guard their own state with a mutex, while opened folders sit
 * in one map shared by the whole process.
 */
#include "platform/mail/mail_system.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <map>
#include <utility>

#include "platform/binding/exceptions.h"
#include "platform/binding/immortal.h"
#include "platform/binding/service_manager.h"
#include "platform/mail/mail_anchor.h"
#include "platform/mail/maildir_message.h"
#include "platform/mail/mime.h"
#include "platform/mail/smtp_delivery.h"
#include "platform/tools/ref.h"

namespace mail {

namespace {

using binding::Any;
using binding::InterfaceKey;
using binding::Reference;
using binding::UString;
using binding::XInterface;

// A title as a message's note: one line, cut on a character's start so the
// spool header that carries it stays short.
constexpr std::size_t kMaxTitleNote = 200;
// Flattens line breaks first, so the length test sees the final text. The dots are added after the
// cut, so the result can be up to 203 bytes long.
std::string TitleNote(std::string title) {
    std::replace(title.begin(), title.end(), '\r', ' ');
    std::replace(title.begin(), title.end(), '\n', ' ');
    if (title.size() <= kMaxTitleNote) return title;
    // Steps back over UTF-8 continuation bytes (10xxxxxx), so that no character is split. If a
    // three-byte character fills bytes 199 to 201, title[200] is a continuation byte and end moves
    // to 199, the lead byte; the resize then drops the whole character. Reading title[200] is
    // within bounds because the size is above 200 here.
    std::size_t end = kMaxTitleNote;
    while (end > 0 && (static_cast<unsigned char>(title[end]) & 0xC0) == 0x80) --end;
    title.resize(end);
    return title + "...";
}

// The text must be a well-formed interface id, as the parse result is dereferenced straight away;
// the callers below pass literals.
InterfaceKey KeyOfText(std::string_view text) { return binding::KeyOf(*binding::InterfaceId::Parse(text)); }

// The key is parsed at the first call and kept. A function's static is initialised once even when
// threads race to it, and it is ready for callers that run during static initialisation.
InterfaceKey DataContainerKey() {
    static const InterfaceKey key = KeyOfText("{5B0E8C10-4F2A-11D2-9C3E-00A0C9A1D001}");
    return key;
}
InterfaceKey FolderKey() {
    static const InterfaceKey key = KeyOfText("{5B0E8C11-4F2A-11D2-9C3E-00A0C9A1D001}");
    return key;
}
InterfaceKey CommandProcessorKey() {
    static const InterfaceKey key = KeyOfText("{5B0E8C12-4F2A-11D2-9C3E-00A0C9A1D001}");
    return key;
}
InterfaceKey MailSystemKey() {
    static const InterfaceKey key = KeyOfText("{5B0E8C13-4F2A-11D2-9C3E-00A0C9A1D001}");
    return key;
}

// Registers and returns in one call, so that the initialiser of a static can do both exactly once.
const binding::TypeDescription* MakeType(binding::detail::Immortal<const binding::InterfaceTypeDescription>& type) {
    binding::RegisterType(type.get());
    return type.get();
}

// A null object gives a null reference, so the Query functions further down can be called without
// a check.
template <class T>
Reference<T> QueryAs(XInterface* object, InterfaceKey key) {
    if (object == nullptr) return {};
    return binding::QueryInterfaceAs<T>(object, key);
}

// Names and values set on a content object, in the order first set.
void SetNamed(std::vector<binding::NamedValue>& values, const UString& name, const Any& value) {
    // A known name keeps its place and takes the new value, so a name occurs at most once. The
    // caller holds the mutex that guards the list.
    for (auto& v : values) {
        if (v.name == name) {
            v.value = value;
            return;
        }
    }
    values.push_back({name, value});
}

// A name that was never set gives a default Any and no error. This takes no lock either; the
// caller must hold it.
Any GetNamed(const std::vector<binding::NamedValue>& values, const UString& name) {
    for (const auto& v : values) {
        if (v.name == name) return v.value;
    }
    return {};
}

// One node of a body tree: a content type, bytes and child parts. The type and the bytes are given
// out as copies, so a later set does not change what a caller already has. A child is given out by
// reference, so changes made through it show in the tree.
class DataContainer final : public binding::RemoteObject, public XDataContainer {
public:
    bool queryInterface(InterfaceKey key, Reference<XInterface>& out) override {
        if (key == DataContainerKey()) {
            // The object has more than one base, so the cast picks the one that the key names; a
            // pointer to another base would be wrong for the caller. Other keys are left to
            // RemoteObject.
            out.Set(static_cast<XDataContainer*>(this));
            return true;
        }
        return RemoteObject::queryInterface(key, out);
    }

    void setContentType(const UString& type) override {
        std::lock_guard<std::mutex> hold(mutex_);
        type_ = type;
    }
    UString getContentType() override {
        std::lock_guard<std::mutex> hold(mutex_);
        return type_;
    }
    void setData(const std::vector<uint8_t>& data) override {
        std::lock_guard<std::mutex> hold(mutex_);
        data_ = data;
    }
    std::vector<uint8_t> getData() override {
        std::lock_guard<std::mutex> hold(mutex_);
        return data_;
    }
    int32_t getPartCount() override {
        std::lock_guard<std::mutex> hold(mutex_);
        return static_cast<int32_t>(parts_.size());
    }
    Reference<XDataContainer> getPart(int32_t index) override {
        std::lock_guard<std::mutex> hold(mutex_);
        // An index out of range gives a null reference here, whereas insertPart throws for one.
        if (index < 0 || static_cast<size_t>(index) >= parts_.size()) return {};
        return parts_[static_cast<size_t>(index)];
    }
    void insertPart(const Reference<XDataContainer>& part, int32_t index) override {
        // A container holding itself would be a tree without end for whoever walks it. Both sides
        // are compared as XDataContainer pointers, so they point to the same base.
        if (!part || part.get() == static_cast<XDataContainer*>(this)) {
            throw binding::IllegalArgumentException(u"a part must be another data container", 0);
        }
        std::lock_guard<std::mutex> hold(mutex_);
        // An index equal to the count appends: with two parts, 0, 1 and 2 are accepted and 3 is
        // refused. A container that already has kMaxParts takes no more at any index.
        if (index < 0 || static_cast<size_t>(index) > parts_.size() || parts_.size() >= kMaxParts) {
            throw binding::IllegalArgumentException(u"no room for a part at that index", 1);
        }
        parts_.insert(parts_.begin() + index, part);
    }

private:
    std::mutex mutex_;
    UString type_;                                 // guarded by mutex_
    std::vector<uint8_t> data_;                    // guarded by mutex_
    std::vector<Reference<XDataContainer>> parts_;  // guarded by mutex_
};

// A message in a folder: properties by name and the command "insert", which
// files it into its out-box (refused in a plain folder). Its anchor gives
// its address (empty outside an addressable out-box) and binds to it alone.
class Message final : public binding::RemoteObject,
                      public binding::XPropertyAccessor,
                      public XCommandProcessor,
                      public XAnchor {
public:
    explicit Message(Reference<OutBox> outBox) : outBox_(std::move(outBox)) {}

    bool queryInterface(InterfaceKey key, Reference<XInterface>& out) override {
        if (key == binding::keys::kXPropertyAccessor) {
            out.Set(static_cast<binding::XPropertyAccessor*>(this));
            return true;
        }
        if (key == CommandProcessorKey()) {
            out.Set(static_cast<XCommandProcessor*>(this));
            return true;
        }
        if (key == detail::AnchorKey()) {
            out.Set(static_cast<XAnchor*>(this));
            return true;
        }
        return RemoteObject::queryInterface(key, out);
    }

    void SetAddress(const UString& address) {
        std::lock_guard<std::mutex> hold(mutex_);
        address_ = address;
    }
    // The test for empty matters because a message without an address holds an empty one: bind of
    // an empty string would otherwise succeed on it.
    bool bind(const UString& address) override { return !address.IsEmpty() && address == getAddress(); }
    UString getAddress() override {
        std::lock_guard<std::mutex> hold(mutex_);
        return address_;
    }
    Reference<XFolder> getFolder() override { return {}; }
    // Goes through the same base as CreateIn does, so both give out the message by the same
    // pointer.
    Reference<XInterface> getContent() override {
        return Reference<XInterface>(static_cast<binding::XPropertyAccessor*>(this));
    }

    Reference<binding::XPropertyCatalog> GetInfo() override { return {}; }
    void SetPropertyValue(const UString& name, const Any& value) override {
        std::lock_guard<std::mutex> hold(mutex_);
        SetNamed(properties_, name, value);
    }
    Any GetPropertyValue(const UString& name) override {
        std::lock_guard<std::mutex> hold(mutex_);
        return GetNamed(properties_, name);
    }
    // Listeners are accepted and dropped: SetPropertyValue notifies nobody, and nothing can veto a
    // change.
    void AddChangeListener(const UString&, const Reference<binding::XPropertyChangeListener>&) override {}
    void RemoveChangeListener(const UString&, const Reference<binding::XPropertyChangeListener>&) override {}
    void AddVetoListener(const UString&, const Reference<binding::XVetoableChangeListener>&) override {}
    void RemoveVetoListener(const UString&, const Reference<binding::XVetoableChangeListener>&) override {}

    // Works in order: checks, rendering, sender, note, filing; a throw at any step before the last
    // leaves the out-box untouched. The mutex must not be held across this, because
    // GetPropertyValue takes it and a std::mutex is not recursive. Nothing marks the message as
    // filed, so executing insert twice files it twice. The argument is ignored.
    Any execute(const UString& command, const Any&) override {
        if (IsDisposed()) throw binding::ObjectDisposedException(u"the message was disposed");
        if (command != UString(kInsertCommand)) {
            throw binding::IllegalArgumentException(u"unknown command " + command, 0);
        }
        if (!outBox_) throw binding::IllegalArgumentException(u"only a message in an out-box can be filed", 0);
        FiledMessage filed;
        std::string why;
        if (!RenderMessage(*this, std::time(nullptr), filed.mime, filed.recipients, why)) {
            throw binding::IllegalArgumentException(binding::Wide("the message cannot be sent: " + why), 0);
        }
        UString from;
        Mailbox sender;
        // A sender that is missing, not a string or not a mailbox leaves filed.sender empty and
        // does not stop the filing; the reason left in why is not used.
        if (GetPropertyValue(kMessageFrom).GetString(from) && ParseMailbox(binding::Narrow(from), sender, why)) {
            filed.sender = sender.address;
        }
        UString note;
        // A note set as a string wins over the title, even when it is empty. The title is looked
        // at only when there is no such note and the out-box asks for titles.
        if (GetPropertyValue(kMessageNote).GetString(note)) {
            filed.note = binding::Narrow(note);
            // A line break would end the spool header that carries the note, so such a note is
            // dropped whole: "a\nb" becomes empty, and the title does not replace it.
            if (filed.note.find_first_of("\r\n") != std::string::npos) filed.note.clear();
        } else if (UString title; outBox_->NotesTitles() && GetPropertyValue(kTitle).GetString(title)) {
            filed.note = TitleNote(binding::Narrow(title));
        }
        // File throws when it cannot spool, so a normal return means that the out-box has kept the
        // message.
        outBox_->File(std::move(filed));
        return {};
    }

private:
    // Set in the constructor and not changed afterwards, so execute reads it without the mutex.
    Reference<OutBox> outBox_;  // null in a plain folder
    std::mutex mutex_;
    std::vector<binding::NamedValue> properties_;  // guarded by mutex_
    UString address_;                              // guarded by mutex_
};

// Serves both plain folders and out-boxes. The out-box matters for messages only: a new out-box
// has no tie to the one it was made from. An unknown type gives a null reference.
Reference<XInterface> CreateIn(const Reference<OutBox>& outBox, const UString& type) {
    if (type == UString(kMessageType)) {
        const auto message = tools::Make<Message>(outBox);
        const Reference<XInterface> made(static_cast<binding::XPropertyAccessor*>(message.get()));
        // The address comes from registering the finished object, so it can be set only after
        // construction; until then getAddress gives an empty string. In a plain folder the first
        // argument is null.
        message->SetAddress(detail::AddMessage(outBox.get(), made));
        return made;
    }
    if (type == UString(kOutBoxType)) {
        // What Make returns lives until the end of the full expression, so the new reference has
        // its own hold on the object before the temporary one goes.
        return Reference<XInterface>(static_cast<XFolder*>(tools::Make<OutBox>().get()));
    }
    return {};
}

// Passes a null out-box on, so its messages can be filled in but their insert command throws. An
// out-box can be made here too.
class Folder final : public binding::RemoteObject, public XFolder {
public:
    bool queryInterface(InterfaceKey key, Reference<XInterface>& out) override {
        if (key == FolderKey()) {
            out.Set(static_cast<XFolder*>(this));
            return true;
        }
        return RemoteObject::queryInterface(key, out);
    }
    Reference<XInterface> createContent(const UString& type) override { return CreateIn({}, type); }
};

// Has no state of its own: the folders are in function statics, so two of these objects give the
// same folder for the same URL.
class MailSystem final : public binding::RemoteObject, public XMailSystem {
public:
    bool queryInterface(InterfaceKey key, Reference<XInterface>& out) override {
        if (key == MailSystemKey()) {
            out.Set(static_cast<XMailSystem*>(this));
            return true;
        }
        return RemoteObject::queryInterface(key, out);
    }

    // The lookup and the insertion happen under one lock, so two threads asking for a new URL get
    // the same folder. URLs are compared as exact text: "a" and "a/" are two folders. Entries are
    // not removed, so a folder stays for the life of the process. An empty URL gives null.
    Reference<XFolder> openFolder(const UString& url) override {
        if (url.IsEmpty()) return {};
        std::lock_guard<std::mutex> hold(FoldersLock());
        auto& folders = Folders();
        const std::u16string key(url.View());
        auto it = folders.find(key);
        if (it == folders.end()) {
            it = folders.emplace(key, Reference<XFolder>(static_cast<XFolder*>(tools::Make<Folder>().get()))).first;
        }
        return it->second;
    }

    UString getTemporaryFolder() override {
        // Only an absolute path is taken from the environment. Unset, empty or relative values,
        // such as "tmp/x", give /tmp; whether the folder exists is not checked.
        const char* tmp = std::getenv("TMPDIR");
        return binding::Wide(tmp != nullptr && *tmp == '/' ? tmp : "/tmp");
    }

    std::vector<UString> getContentAddresses(const UString& scope, const UString& type) override {
        return ContentAddresses(scope, type);
    }

private:
    // Folders are the system's, shared by every reference to it.
    static std::mutex& FoldersLock() {
        static std::mutex lock;
        return lock;
    }
    static std::map<std::u16string, Reference<XFolder>>& Folders() {  // guarded by FoldersLock
        static std::map<std::u16string, Reference<XFolder>> folders;
        return folders;
    }
};

}  // namespace

bool OutBox::queryInterface(InterfaceKey key, Reference<XInterface>& out) {
    if (key == FolderKey()) {
        out.Set(static_cast<XFolder*>(this));
        return true;
    }
    if (key == binding::keys::kXPropertyAccessor) {
        out.Set(static_cast<binding::XPropertyAccessor*>(this));
        return true;
    }
    return RemoteObject::queryInterface(key, out);
}

// The message made gets a reference to this out-box, which is where its insert command files it.
Reference<XInterface> OutBox::createContent(const UString& type) {
    return CreateIn(Reference<OutBox>(this), type);
}

void OutBox::SetPropertyValue(const UString& name, const Any& value) {
    std::lock_guard<std::mutex> hold(mutex_);
    SetNamed(properties_, name, value);
}

Any OutBox::GetPropertyValue(const UString& name) {
    std::lock_guard<std::mutex> hold(mutex_);
    return GetNamed(properties_, name);
}

// Gives the first entry of the SMTP kind whose value is a string, and passes over entries of that
// kind with other values. With no such entry the result is empty, and File hands that on as it is.
std::string OutBox::GetSmtpServer() {
    binding::Sequence servers;
    // The element type has to be checked before Element reads the entries as NamedValue.
    if (!GetPropertyValue(kSendServerNames).GetSequence(servers) || servers.ElementType() != binding::NamedValueType()) {
        return {};
    }
    for (size_t i = 0; i < servers.Length(); ++i) {
        const auto& entry = servers.Element<binding::NamedValue>(i);
        UString server;
        if (entry.name == UString(kSmtpServerKind) && entry.value.GetString(server)) return binding::Narrow(server);
    }
    return {};
}

// Spools first and keeps the message afterwards, so one that could not be spooled does not show in
// GetFiled. Without delivery the message is only kept, with any number of recipients. The mutex is
// taken only at the end, because GetSmtpServer locks it through GetPropertyValue.
void OutBox::File(FiledMessage message) {
    if (IsDeliveryRunning()) {
        if (message.recipients.size() != 1) {
            throw binding::IllegalArgumentException(u"a spooled message has exactly one recipient", 0);
        }
        std::string why;
        // Nothing is moved out of the message here, since the whole of it goes into filed_ below.
        if (!SpoolForDelivery({GetSmtpServer(), message.recipients.front(), message.sender, message.mime, message.note},
                              why)) {
            throw binding::RbSystemException(binding::Wide(why));
        }
    }
    std::lock_guard<std::mutex> hold(mutex_);
    filed_.push_back(std::move(message));
}

// Returns a copy, so a caller can go through it while other threads file more.
std::vector<FiledMessage> OutBox::GetFiled() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return filed_;
}

const binding::TypeDescription* XDataContainerType() {
    static binding::detail::Immortal<const binding::InterfaceTypeDescription> type(
        UString(u"kelvarn.one.murk.XDataContainer"), DataContainerKey());
    // The initialiser runs at the first call only, so the type is registered once. It must stand
    // after type, whose address it registers; the three functions below work the same way.
    static const binding::TypeDescription* registered = MakeType(type);
    return registered;
}

const binding::TypeDescription* XFolderType() {
    static binding::detail::Immortal<const binding::InterfaceTypeDescription> type(
        UString(u"kelvarn.one.murk.XFolder"), FolderKey());
    static const binding::TypeDescription* registered = MakeType(type);
    return registered;
}

const binding::TypeDescription* XCommandProcessorType() {
    static binding::detail::Immortal<const binding::InterfaceTypeDescription> type(
        UString(u"kelvarn.one.murk.XCommandProcessor"), CommandProcessorKey());
    static const binding::TypeDescription* registered = MakeType(type);
    return registered;
}

const binding::TypeDescription* XMailSystemType() {
    static binding::detail::Immortal<const binding::InterfaceTypeDescription> type(
        UString(u"kelvarn.one.murk.XMailSystem"), MailSystemKey());
    static const binding::TypeDescription* registered = MakeType(type);
    return registered;
}

Reference<XDataContainer> MakeDataContainer() {
    return Reference<XDataContainer>(static_cast<XDataContainer*>(tools::Make<DataContainer>().get()));
}

// Beside the containers, so the message parser alone does not need them.
Reference<XDataContainer> MakeBodyContainers(const MessagePart& part) {
    // Builds the tree depth first: a child is complete, with its own children, before it is
    // inserted. The index equals the number of parts already there (0, then 1, then 2), so each
    // insertion appends and the order is kept. A part with more than kMaxParts children makes
    // insertPart throw out of here.
    const Reference<XDataContainer> container = MakeDataContainer();
    container->setContentType(binding::Wide(part.contentType));
    container->setData(part.data);
    int32_t index = 0;
    for (const MessagePart& child : part.parts) container->insertPart(MakeBodyContainers(child), index++);
    return container;
}

Reference<XDataContainer> QueryDataContainer(XInterface* object) {
    return QueryAs<XDataContainer>(object, DataContainerKey());
}
Reference<XFolder> QueryFolder(XInterface* object) { return QueryAs<XFolder>(object, FolderKey()); }
Reference<XCommandProcessor> QueryCommandProcessor(XInterface* object) {
    return QueryAs<XCommandProcessor>(object, CommandProcessorKey());
}
Reference<XMailSystem> QueryMailSystem(XInterface* object) { return QueryAs<XMailSystem>(object, MailSystemKey()); }

namespace {
// Held for the whole of both functions below, so registering and unregistering cannot interleave.
std::mutex g_registration;
bool g_registered = false;  // guarded by g_registration
}  // namespace

// Does nothing unless the services are registered, and afterwards they can be registered again.
// The shared folder map is left alone, so a URL opened before gives the same folder after a new
// registration.
void UnregisterMailServices() {
    std::lock_guard<std::mutex> hold(g_registration);
    if (!g_registered) return;
    auto& manager = binding::ServiceManager::Instance();
    (void)manager.Unregister(kSystemService);
    (void)manager.Unregister(kDataContainerService);
    detail::RegisterAnchorService(false);
    g_registered = false;
}

// A repeated call returns at once, so callers need not know whether another has registered
// already.
void RegisterMailServices() {
    std::lock_guard<std::mutex> hold(g_registration);
    if (g_registered) return;
    g_registered = true;
    {
        auto& manager = binding::ServiceManager::Instance();
        (void)manager.Register(kSystemService, [] {
            // Each call of the factory makes a new object, which is why the folders cannot be
            // members of MailSystem.
            return Reference<XInterface>(static_cast<XMailSystem*>(tools::Make<MailSystem>().get()));
        });
        (void)manager.Register(kDataContainerService, [] {
            return Reference<XInterface>(static_cast<XDataContainer*>(tools::Make<DataContainer>().get()));
        });
    }
    detail::RegisterAnchorService(true);
}

}  // namespace mail
