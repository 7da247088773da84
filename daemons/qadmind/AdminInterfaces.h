// The administration daemon's remote interfaces: their C++ form, which the
// daemon implements, and their runtime bindings: per interface a proxy table
// (a client's calls), a local table (a served object's calls) and a stub
// dispatcher, all on the runtime's flat functions. Methods are numbered
// from 4 in declaration order, after queryInterface, acquire and release.
//
// A proxy entry sends with ROX_request and returns what it returns; an
// exception the peer raised is then the calling thread's pending one
// (ROX_handleException raises it). A local entry catches everything its
// implementation throws: a runtime exception stays itself, anything else
// becomes "ORoxUnknownException". The stub reads the in-parameters into
// cells of their types, calls the object, answers two-way calls and frees
// the cells; the seven methods that send nothing back are sent one-way and
// never answered.
#pragma once

#include "daemons/qadmind/AdminTypes.h"
#include "rox/RoxIfc.h"
#include "rox/XInterface.h"

#include <cstdint>
#include <string>
#include <vector>

namespace admin {

class XObserver : public XInterface {
public:
    virtual void notify(uint32_t value) = 0;
};

// The three methods XDaemonManager and XDaemonController begin with.
class XObservable : public XInterface {
public:
    // A cookie for removeObserver.
    virtual uint32_t addObserver(const RoxIfc& observer) = 0;
    virtual void removeObserver(uint32_t cookie) = 0;
    virtual uint32_t notifyObservers() = 0;
};

class XPasswordManager : public XInterface {
public:
    virtual bool checkPassword(const std::string& user, const std::string& scrambled) = 0;
    virtual void setPassword(const std::string& scrambled) = 0;
};

class XDaemonManager : public XObservable {
public:
    virtual bool login(const std::string& user, const std::string& scrambled) = 0;
    virtual std::vector<DaemonEntry> getDaemons() = 0;
    // An acquired reference, or an empty one.
    virtual RoxIfc getDaemonController(const std::string& name) = 0;
};

class XDaemonController : public XObservable {
public:
    virtual void start() = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
    virtual void stop() = 0;
    virtual StatusOfDaemon getStatus() = 0;
    virtual std::vector<PropertyEntry> getProperties() = 0;
    virtual bool verifyProperty(uint16_t number, const PropertyEntry& property, uint16_t& code,
                                std::string& message) = 0;
    virtual void setProperties(const std::vector<PropertyEntry>& properties) = 0;
};

// Method numbers on the wire.
enum AdminMethod : uint16_t {
    kAddObserver = 4,
    kRemoveObserver = 5,
    kNotifyObservers = 6,
    kNotify = 4,
    kCheckPassword = 4,
    kSetPassword = 5,
    kLogin = 7,
    kGetDaemons = 8,
    kGetDaemonController = 9,
    kStart = 7,
    kPause = 8,
    kResume = 9,
    kStop = 10,
    kGetStatus = 11,
    kGetProperties = 12,
    kVerifyProperty = 13,
    kSetProperties = 14,
};

// One parameter of a method as its caller sees it.
struct AdminParam {
    const RoxTypeInfo* (*type)();
    uint8_t direction;  // 1 sent by the caller, 2 sent back (results last)
};

// Calls the implementation; the values are the parameter cells in order.
using AdminLocalCall = void (*)(XInterface* object, void* const* values);

struct AdminMethodDecl {
    const char* name;
    const AdminParam* params;
    int32_t count;
    uint32_t flags;  // 0, or the one-way flag for methods with nothing to send back
    AdminLocalCall local;
};

struct AdminInterfaceDecl {
    const char* name;
    Rik key;
    const AdminMethodDecl* methods;  // from method 4 on
    uint16_t count;
};

extern const AdminInterfaceDecl kXPasswordManagerDecl;
extern const AdminInterfaceDecl kXDaemonManagerDecl;
extern const AdminInterfaceDecl kXDaemonControllerDecl;
extern const AdminInterfaceDecl kXObserverDecl;
extern const AdminInterfaceDecl kXObservableDecl;

// The declaration of the interface of key, or null.
const AdminInterfaceDecl* FindAdminInterface(const Rik& key);

RoxMethodTable ProxyTable(const AdminInterfaceDecl& decl);
RoxMethodTable LocalTable(const AdminInterfaceDecl& decl);
RoxStubDispatch StubDispatch(const AdminInterfaceDecl& decl);
const RoxTypeInfo* InterfaceType(const AdminInterfaceDecl& decl);

// The descriptors the caller's walks (stub false) or the stub's walks use.
std::vector<RoxParamDesc> Descriptors(const AdminMethodDecl& method, bool stub);

// Calls method number index of the interface through the reference's table:
// a proxy sends it, a local object runs it. The entry's result (0 when it
// could not be sent); a raised exception is left pending.
int32_t CallMethod(const AdminInterfaceDecl& decl, const RoxIfc& ifc, uint16_t index, void* const* values);

// Records what the current exception is as the thread's pending runtime
// exception (called inside a catch block).
void SetPendingFromCurrent();

// Registers the package's interfaces and types with the runtime, in the
// package's order, once per process.
void RegisterAdminInterfaces();

}  // namespace admin
