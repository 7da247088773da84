// The messaging-system stand-in, reached through the service manager as
// "kelvarn.one.murk.System": folders opened by URL; in a folder, content
// objects made by type (".murk/out-box" an out-box, itself a folder;
// ".murk/message" a message); properties of content objects by name; the
// command "insert" that files a message into its out-box; and data
// containers ("kelvarn.one.murk.DataContainer"), the body tree of a message,
// each with a content type, data bytes and ordered parts.
//
// A message is filed only when its MIME form can be made (mime.h): one
// mailbox per address, a body; the out-box keeps each filed message's text.
// While the SMTP delivery runs (smtp_delivery.h), filing also spools the
// message for the out-box's "SMTP" send server ("SendServerNames": a
// sequence of binding::NamedValue {"SMTP", host[:port]}); a message that
// cannot be spooled is refused.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/binding/any.h"
#include "platform/binding/interface_id.h"
#include "platform/binding/property_set.h"
#include "platform/binding/reference.h"
#include "platform/binding/remote_object.h"
#include "platform/binding/type_description.h"
#include "platform/binding/ustring.h"

namespace mail {

inline constexpr char16_t kSystemService[] = u"kelvarn.one.murk.System";
inline constexpr char16_t kDataContainerService[] = u"kelvarn.one.murk.DataContainer";
inline constexpr char16_t kMessageType[] = u".murk/message";
inline constexpr char16_t kOutBoxType[] = u".murk/out-box";
inline constexpr char16_t kInsertCommand[] = u"insert";

// Message properties the MIME form reads.
inline constexpr char16_t kMessageTo[] = u"MessageTo";
inline constexpr char16_t kMessageFrom[] = u"MessageFrom";
inline constexpr char16_t kMessageReplyTo[] = u"MessageReplyTo";
inline constexpr char16_t kTitle[] = u"Title";
inline constexpr char16_t kMessageBody[] = u"MessageBody";
// One line the sender keeps about a message: never sent, handed back with
// what became of the message (SetDeliveryListener).
inline constexpr char16_t kMessageNote[] = u"MessageNote";

// Parts of one container, counted in the tree a message may hold.
inline constexpr int32_t kMaxParts = 1024;

class XDataContainer : public virtual binding::XInterface {
public:
    virtual void setContentType(const binding::UString& type) = 0;
    virtual binding::UString getContentType() = 0;
    virtual void setData(const std::vector<uint8_t>& data) = 0;
    virtual std::vector<uint8_t> getData() = 0;
    virtual int32_t getPartCount() = 0;
    // Empty for an index outside the parts.
    virtual binding::Reference<XDataContainer> getPart(int32_t index) = 0;
    // Inserts part before index (the count appends). IllegalArgumentException
    // for an empty part, the container itself, an index outside [0, count]
    // or more than kMaxParts parts.
    virtual void insertPart(const binding::Reference<XDataContainer>& part, int32_t index) = 0;
};

class XFolder : public virtual binding::XInterface {
public:
    // A new content object of type (kMessageType, kOutBoxType) in this
    // folder; empty for another type.
    virtual binding::Reference<binding::XInterface> createContent(const binding::UString& type) = 0;
};

class XCommandProcessor : public virtual binding::XInterface {
public:
    // IllegalArgumentException for an unknown command or one the object
    // refuses.
    virtual binding::Any execute(const binding::UString& command, const binding::Any& argument) = 0;
};

class XMailSystem : public virtual binding::XInterface {
public:
    // The folder of a URL ("file:///path/" and the like), the same object
    // for the same URL; empty for an empty URL.
    virtual binding::Reference<XFolder> openFolder(const binding::UString& url) = 0;
    // The system's folder for temporary files, as a path.
    virtual binding::UString getTemporaryFolder() = 0;
    // The addresses of the system's content of type inside scope (a folder
    // URL or a content address; empty: anywhere), see mail_anchor.h.
    virtual std::vector<binding::UString> getContentAddresses(const binding::UString& scope,
                                                              const binding::UString& type) = 0;
};

const binding::TypeDescription* XDataContainerType();
const binding::TypeDescription* XFolderType();
const binding::TypeDescription* XCommandProcessorType();
const binding::TypeDescription* XMailSystemType();

// The interface part of object, or empty.
binding::Reference<XDataContainer> QueryDataContainer(binding::XInterface* object);
binding::Reference<XFolder> QueryFolder(binding::XInterface* object);
binding::Reference<XCommandProcessor> QueryCommandProcessor(binding::XInterface* object);
binding::Reference<XMailSystem> QueryMailSystem(binding::XInterface* object);

// A new empty data container, as the service "kelvarn.one.murk.DataContainer"
// makes one.
binding::Reference<XDataContainer> MakeDataContainer();

// One message as filed in an out-box.
struct FiledMessage {
    std::string mime;                     // the whole message, CRLF lines
    std::vector<std::string> recipients;  // the addresses of "MessageTo"
    std::string sender;                   // the address of "MessageFrom", or empty
    std::string note{};                   // "MessageNote" when it is one line, or empty
};

// An out-box: a folder whose messages are filed by "insert", and a content
// object with properties of its own.
class OutBox final : public binding::RemoteObject,
                     public XFolder,
                     public binding::XPropertyAccessor {
public:
    bool queryInterface(binding::InterfaceKey key, binding::Reference<binding::XInterface>& out) override;

    binding::Reference<binding::XInterface> createContent(const binding::UString& type) override;

    binding::Reference<binding::XPropertyCatalog> GetInfo() override { return {}; }
    void SetPropertyValue(const binding::UString& name, const binding::Any& value) override;
    // The void any for a property never set.
    binding::Any GetPropertyValue(const binding::UString& name) override;
    void AddChangeListener(const binding::UString&, const binding::Reference<binding::XPropertyChangeListener>&) override {}
    void RemoveChangeListener(const binding::UString&, const binding::Reference<binding::XPropertyChangeListener>&) override {}
    void AddVetoListener(const binding::UString&, const binding::Reference<binding::XVetoableChangeListener>&) override {}
    void RemoveVetoListener(const binding::UString&, const binding::Reference<binding::XVetoableChangeListener>&) override {}

    // Throws RbSystemException when the running delivery cannot spool it.
    void File(FiledMessage message);
    // The host[:port] of the "SMTP" send server; empty when none is set.
    std::string GetSmtpServer();
    // The messages filed so far, in order.
    std::vector<FiledMessage> GetFiled() const;
    // When set, a message filed without a "MessageNote" keeps its title (one
    // line, cut to a few hundred bytes) as its note, so what becomes of it
    // reaches the delivery listener.
    void SetNotesTitles(bool on) { notesTitles_.store(on); }
    bool NotesTitles() const { return notesTitles_.load(); }

private:
    std::atomic<bool> notesTitles_{false};
    mutable std::mutex mutex_;
    std::vector<binding::NamedValue> properties_;  // guarded by mutex_
    std::vector<FiledMessage> filed_;              // guarded by mutex_
};

inline constexpr char16_t kSendServerNames[] = u"SendServerNames";
inline constexpr char16_t kSmtpServerKind[] = u"SMTP";

// Registers the system and the data container with the process service
// manager; later calls do nothing until UnregisterMailServices.
void RegisterMailServices();
void UnregisterMailServices();

}  // namespace mail
