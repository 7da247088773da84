/*
 * Turns plain C++ calls into ROX calls on the daemon's administration objects. Connect must
 * succeed first; the manager references then come from CreateObject, and controllers come from a
 * daemon manager reference. Each call lists the addresses of its arguments and results in values,
 * in the order the method declares them, and Call raises whatever exception the call left pending.
 * The cell types free their memory on that path too. References are not freed by the client: the
 * caller hands them to Release.
 */
#include "daemons/qadmind/AdminClient.h"

#include "rox/ORoxException.h"
#include "rox/RoxEnvironment.h"
#include "rox/RoxExceptionRegistry.h"

namespace {

using admin::AdminInterfaceDecl;

// Calls method index and raises what the call left pending.
void Call(const AdminInterfaceDecl& decl, const RoxIfc& ifc, uint16_t index, void* const* values) {
    (void)admin::CallMethod(decl, ifc, index, values);
    (void)ROX_handleException(1);
}

// A string cell that frees itself.
struct StringCell {
    // The calls pass the address of this pointer, not the string itself.
    ROX_String* string;
    explicit StringCell(const std::string& text) : string(ROX_newString(text.c_str())) {}
    StringCell() : string(ROX_newEmptyString()) {}
    ~StringCell() { ROX_deleteString(string); }
    // A copy would hold the same pointer and delete the string twice.
    StringCell(const StringCell&) = delete;
    StringCell& operator=(const StringCell&) = delete;
};

// A sequence cell that frees itself.
struct SequenceCell {
    RoxSequence* sequence;
    explicit SequenceCell(const RoxTypeInfo* element) : sequence(ROX_newEmptySeq(element)) {}
    // Frees the sequence the pointer holds at the end, which need not be the empty one made above
    // if a call has put another in its place.
    ~SequenceCell() { ROX_deleteSeq(sequence); }
    SequenceCell(const SequenceCell&) = delete;
    SequenceCell& operator=(const SequenceCell&) = delete;
};

// A struct cell built and destroyed by its type.
template <typename T>
struct RecordCell {
    T value{};
    const RoxTypeInfo* type;
    // The type's own function does both jobs: 1 builds the members, 0 in the destructor destroys
    // them. type is kept for that second call.
    explicit RecordCell(const RoxTypeInfo* t) : type(t) { type->initFunction(&value, nullptr, 1, type); }
    ~RecordCell() { type->initFunction(&value, nullptr, 0, type); }
    RecordCell(const RecordCell&) = delete;
    RecordCell& operator=(const RecordCell&) = delete;
};

// For methods with neither arguments nor a result, so there is no list of values to pass.
void NoArguments(const RoxIfc& controller, uint16_t index) {
    Call(admin::kXDaemonControllerDecl, controller, index, nullptr);
}

}  // namespace

// The interfaces are registered here, before any object can be asked for through this client.
AdminClient::AdminClient(std::string keyText) : keyText_(std::move(keyText)) { admin::RegisterAdminInterfaces(); }

AdminClient::~AdminClient() {
    if (environment_) (void)ROX_destroy(environment_);
}

bool AdminClient::Connect(std::string_view host, uint32_t port) {
    // Made once and kept: a second Connect reuses the environment and replaces only the
    // connection. After a failure the next Connect tries again.
    if (!environment_) environment_ = ROX_initialize(0);
    if (!environment_) return false;
    // The client's URL names the end point only; the path is the listener's.
    std::string bracketed(host);
    if (host.find(':') != std::string_view::npos && host.front() != '[') {
        bracketed.insert(0, 1, '[');
        bracketed.push_back(']');
    }
    const std::string url = "rox://" + bracketed + ":" + std::to_string(port);
    connection_ = ROX_registerServer(environment_, url.c_str());
    return connection_ != nullptr;
}

RoxIfc AdminClient::CreateObject(const std::string& name, const Rik& key) {
    // Stays a null reference when Connect has not succeeded, so callers must test what they get
    // before using it.
    RoxIfc out{nullptr, nullptr};
    if (environment_ && connection_) (void)ROX_createObject(environment_, connection_, name.c_str(), &key, &out);
    return out;
}

RoxIfc AdminClient::GetPasswordManager() {
    return CreateObject(admin::PasswordManagerObjectName(), admin::kXPasswordManagerKey);
}

RoxIfc AdminClient::GetDaemonManager() {
    return CreateObject(admin::DaemonManagerObjectName(), admin::kXDaemonManagerKey);
}

// Clears ifc before looking for an exception, so the caller cannot release the same reference
// twice even if something is thrown. ORoxException ends here; any other type goes on to the
// caller.
void AdminClient::Release(RoxIfc& ifc) {
    RoxReleaseIfc(ifc);
    ifc = RoxIfc{nullptr, nullptr};
    try {
        (void)ROX_handleException(1);
    } catch (const ORoxException&) {
        // The daemon is gone: so is what the reference held.
    }
}

std::string AdminClient::Scramble(const std::string& password) const {
    return PasswordScrambler::Encrypt(password, keyText_).value_or("");
}

// manager must come from GetPasswordManager, since the call is made with that interface's
// description.
bool AdminClient::CheckPassword(const RoxIfc& manager, const std::string& user, const std::string& password) const {
    StringCell name(user);
    StringCell scrambled(Scramble(password));
    uint32_t result = 0;
    // Arguments first, result last. The string entries are addresses of pointers, the result entry
    // the address of the number itself.
    void* values[] = {&name.string, &scrambled.string, &result};
    Call(admin::kXPasswordManagerDecl, manager, admin::kCheckPassword, values);
    return result != 0;
}

void AdminClient::SetPassword(const RoxIfc& manager, const std::string& password) const {
    StringCell scrambled(Scramble(password));
    void* values[] = {&scrambled.string};
    Call(admin::kXPasswordManagerDecl, manager, admin::kSetPassword, values);
}

// Takes the same values as CheckPassword but is a method of the daemon manager, so manager must
// come from GetDaemonManager.
bool AdminClient::Login(const RoxIfc& manager, const std::string& user, const std::string& password) const {
    StringCell name(user);
    StringCell scrambled(Scramble(password));
    uint32_t result = 0;
    void* values[] = {&name.string, &scrambled.string, &result};
    Call(admin::kXDaemonManagerDecl, manager, admin::kLogin, values);
    return result != 0;
}

std::vector<admin::DaemonEntry> AdminClient::GetDaemons(const RoxIfc& manager) {
    SequenceCell daemons(admin::DaemonType());
    void* values[] = {&daemons.sequence};
    Call(admin::kXDaemonManagerDecl, manager, admin::kGetDaemons, values);
    // The entries are taken out before the cell's destructor frees the sequence at the end of this
    // function.
    return admin::DaemonsOf(daemons.sequence);
}

// The caller owns the controller returned and ends it with Release.
RoxIfc AdminClient::GetDaemonController(const RoxIfc& manager, const std::string& name) {
    StringCell daemon(name);
    RoxIfc controller{nullptr, nullptr};
    void* values[] = {&daemon.string, &controller};
    try {
        Call(admin::kXDaemonManagerDecl, manager, admin::kGetDaemonController, values);
    } catch (...) {
        // The call may have filled in controller before its exception was raised, and the caller
        // would never see that reference. Release handles an ORoxException of its own, so the
        // first exception is the one thrown on.
        Release(controller);
        throw;
    }
    return controller;
}

void AdminClient::Start(const RoxIfc& controller) { NoArguments(controller, admin::kStart); }
void AdminClient::Pause(const RoxIfc& controller) { NoArguments(controller, admin::kPause); }
void AdminClient::Resume(const RoxIfc& controller) { NoArguments(controller, admin::kResume); }
void AdminClient::Stop(const RoxIfc& controller) { NoArguments(controller, admin::kStop); }

admin::StatusOfDaemon AdminClient::GetStatus(const RoxIfc& controller) {
    // Preset so that a reply that leaves the cell untouched reads as unknown rather than as a
    // random state.
    uint32_t status = admin::kUnknown;
    void* values[] = {&status};
    Call(admin::kXDaemonControllerDecl, controller, admin::kGetStatus, values);
    return static_cast<admin::StatusOfDaemon>(status);
}

std::vector<admin::PropertyEntry> AdminClient::GetProperties(const RoxIfc& controller) {
    SequenceCell properties(admin::PropertyType());
    void* values[] = {&properties.sequence};
    Call(admin::kXDaemonControllerDecl, controller, admin::kGetProperties, values);
    return admin::PropertiesOf(properties.sequence);
}

// Returns whether the daemon accepts the property. code and message are set only when the call
// returns normally; after an exception they keep their old contents.
bool AdminClient::VerifyProperty(const RoxIfc& controller, const admin::PropertyEntry& property, uint16_t& code,
                                 std::string& message) {
    uint16_t number = 1;
    RecordCell<admin::Property> sent(admin::PropertyType());
    // ToCell needs members that are already built, so it must follow the construction of the cell.
    admin::ToCell(property, sent.value);
    RecordCell<admin::ResultOfVerification> result(admin::ResultOfVerificationType());
    uint32_t accepted = 0;
    void* values[] = {&number, &sent.value, &result.value, &accepted};
    Call(admin::kXDaemonControllerDecl, controller, admin::kVerifyProperty, values);
    code = result.value.Code;
    // A null Message becomes an empty text. The text is copied here because result destroys its
    // string on return.
    message = result.value.Message ? ROX_getString(result.value.Message) : "";
    return accepted != 0;
}

// Sends the whole list in one call, as a single sequence built from the vector, rather than one
// call for each property.
void AdminClient::SetProperties(const RoxIfc& controller, const std::vector<admin::PropertyEntry>& properties) {
    SequenceCell sent(admin::PropertyType());
    admin::SetProperties(sent.sequence, properties);
    void* values[] = {&sent.sequence};
    Call(admin::kXDaemonControllerDecl, controller, admin::kSetProperties, values);
}
