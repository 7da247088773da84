/*
 * Builds, from one declaration per interface, the tables through which the runtime calls the
 * administration objects locally and over the wire. A declaration lists its methods with parameter
 * types, directions, flags and a small function that calls the C++ method; Binding makes a proxy
 * table, a local table, a stub and a type record from it. A remote call runs from a proxy entry
 * through ProxyCall into ROX_request, and on the serving side from Dispatch through the object's
 * method table, for a local object into LocalCall. RegisterAdminInterfaces makes the results known
 * to the runtime.
 */
#include "daemons/qadmind/AdminInterfaces.h"

#include "rox/ORoxException.h"
#include "rox/ORoxUnknownException.h"
#include "rox/RoxContextTable.h"
#include "rox/RoxExceptionRegistry.h"
#include "rox/RoxInterfaceTable.h"
#include "rox/RoxRequest.h"
#include "rox/RoxTypeRegistry.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>

namespace admin {

namespace {

using DeclaredMethod = int32_t (*)(void* object, void* const* values);
using QueryInterfaceMethod = int32_t (*)(void* object, const Rik* key, RoxIfc* out);

constexpr uint32_t kOneWay = RoxRequest::kOneWay;
constexpr uint8_t kIn = RoxRequest::kIn;
constexpr uint8_t kOut = RoxRequest::kOut;

// Cell helpers for the local calls.
template <typename T>
T& At(void* const* values, int i) {
    // values holds one pointer per parameter, in declared order. Nothing checks T against the
    // cell, so it must match the parameter's type; booleans are handled as uint32_t holding 0 or
    // 1.
    return *static_cast<T*>(values[i]);
}
std::string Str(void* const* values, int i) {
    // A null string cell reads as an empty string, so the C++ methods never see the difference.
    const ROX_String* string = At<ROX_String*>(values, i);
    return string ? ROX_getString(string) : "";
}
// Takes over the caller's reference without acquiring another one, after releasing what the cell
// held. The controller returned by getDaemonController thus passes to whoever owns the cell.
void SetIfc(void* const* values, int i, const RoxIfc& ifc) {
    RoxIfc& cell = At<RoxIfc>(values, i);
    RoxReleaseIfc(cell);
    cell = ifc;
}
template <typename T>
T* As(XInterface* object) {
    // An unchecked downcast: the object must really implement T, which holds as long as a
    // declaration's functions are called only on objects of that interface.
    return static_cast<T*>(object);
}

// The parameter tables store these functions instead of type records, so a type is looked up when
// a call needs it. That lets the constant tables here refer to interfaces whose own tables are put
// together further down.
const RoxTypeInfo* StringType() { return ROX_ROX_String_getTypeInfo(); }
const RoxTypeInfo* BooleanType() { return ROX_Boolean_getTypeInfo(); }
const RoxTypeInfo* ULongType() { return ROX_uLong_getTypeInfo(); }
const RoxTypeInfo* UShortType() { return ROX_uShort_getTypeInfo(); }
const RoxTypeInfo* ObserverType() { return InterfaceType(kXObserverDecl); }
const RoxTypeInfo* ControllerType() { return InterfaceType(kXDaemonControllerDecl); }

// XObservable's three methods, shared by the manager and the controller.
constexpr AdminParam kAddObserverParams[] = {{ObserverType, kIn}, {ULongType, kOut}};
constexpr AdminParam kRemoveObserverParams[] = {{ULongType, kIn}};
constexpr AdminParam kNotifyObserversParams[] = {{ULongType, kOut}};

void AddObserver(XInterface* o, void* const* v) {
    At<uint32_t>(v, 1) = As<XObservable>(o)->addObserver(At<RoxIfc>(v, 0));
}
void RemoveObserver(XInterface* o, void* const* v) { As<XObservable>(o)->removeObserver(At<uint32_t>(v, 0)); }
void NotifyObservers(XInterface* o, void* const* v) { At<uint32_t>(v, 0) = As<XObservable>(o)->notifyObservers(); }

// A method's position in its list fixes its number on the wire, which is the position plus 4, so
// both sides must agree on the order. Placed first, these three get numbers 4 to 6 in every
// interface that includes them, and login, at position 3, gets 7.
#define ADMIN_OBSERVABLE_METHODS                                                    \
    {"addObserver", kAddObserverParams, 2, 0, AddObserver},                         \
        {"removeObserver", kRemoveObserverParams, 1, kOneWay, RemoveObserver},      \
        {"notifyObservers", kNotifyObserversParams, 1, 0, NotifyObservers}

constexpr AdminMethodDecl kObservableMethods[] = {ADMIN_OBSERVABLE_METHODS};

constexpr AdminParam kNotifyParams[] = {{ULongType, kIn}};
constexpr AdminMethodDecl kObserverMethods[] = {
    {"notify", kNotifyParams, 1, kOneWay,
     [](XInterface* o, void* const* v) { As<XObserver>(o)->notify(At<uint32_t>(v, 0)); }},
};

constexpr AdminParam kCheckPasswordParams[] = {{StringType, kIn}, {StringType, kIn}, {BooleanType, kOut}};
constexpr AdminParam kSetPasswordParams[] = {{StringType, kIn}};
constexpr AdminMethodDecl kPasswordManagerMethods[] = {
    {"checkPassword", kCheckPasswordParams, 3, 0,
     [](XInterface* o, void* const* v) {
         At<uint32_t>(v, 2) = As<XPasswordManager>(o)->checkPassword(Str(v, 0), Str(v, 1)) ? 1 : 0;
     }},
    // No result, yet answered: the caller learns that it was done.
    {"setPassword", kSetPasswordParams, 1, 0,
     [](XInterface* o, void* const* v) { As<XPasswordManager>(o)->setPassword(Str(v, 0)); }},
};

constexpr AdminParam kLoginParams[] = {{StringType, kIn}, {StringType, kIn}, {BooleanType, kOut}};
constexpr AdminParam kGetDaemonsParams[] = {{SeqOfDaemonsType, kOut}};
constexpr AdminParam kGetControllerParams[] = {{StringType, kIn}, {ControllerType, kOut}};
constexpr AdminMethodDecl kDaemonManagerMethods[] = {
    ADMIN_OBSERVABLE_METHODS,
    {"login", kLoginParams, 3, 0,
     [](XInterface* o, void* const* v) {
         At<uint32_t>(v, 2) = As<XDaemonManager>(o)->login(Str(v, 0), Str(v, 1)) ? 1 : 0;
     }},
    {"getDaemons", kGetDaemonsParams, 1, 0,
     [](XInterface* o, void* const* v) { SetDaemons(At<RoxSequence*>(v, 0), As<XDaemonManager>(o)->getDaemons()); }},
    {"getDaemonController", kGetControllerParams, 2, 0,
     [](XInterface* o, void* const* v) { SetIfc(v, 1, As<XDaemonManager>(o)->getDaemonController(Str(v, 0))); }},
};

constexpr AdminParam kGetStatusParams[] = {{StatusOfDaemonType, kOut}};
constexpr AdminParam kGetPropertiesParams[] = {{SeqOfPropertiesType, kOut}};
// Two inputs followed by two results: the structure with code and message, and the verdict itself.
// The cell indexes 0 to 3 used in the method below follow this order.
constexpr AdminParam kVerifyParams[] = {
    {UShortType, kIn}, {PropertyType, kIn}, {ResultOfVerificationType, kOut}, {BooleanType, kOut}};
constexpr AdminParam kSetPropertiesParams[] = {{SeqOfPropertiesType, kIn}};
// The four commands and setProperties are one-way: the caller gets no answer and no exception from
// them. A client learns the outcome by asking, for instance with getStatus, which is answered.
constexpr AdminMethodDecl kDaemonControllerMethods[] = {
    ADMIN_OBSERVABLE_METHODS,
    {"start", nullptr, 0, kOneWay, [](XInterface* o, void* const*) { As<XDaemonController>(o)->start(); }},
    {"pause", nullptr, 0, kOneWay, [](XInterface* o, void* const*) { As<XDaemonController>(o)->pause(); }},
    {"resume", nullptr, 0, kOneWay, [](XInterface* o, void* const*) { As<XDaemonController>(o)->resume(); }},
    {"stop", nullptr, 0, kOneWay, [](XInterface* o, void* const*) { As<XDaemonController>(o)->stop(); }},
    {"getStatus", kGetStatusParams, 1, 0,
     [](XInterface* o, void* const* v) { At<uint32_t>(v, 0) = As<XDaemonController>(o)->getStatus(); }},
    {"getProperties", kGetPropertiesParams, 1, 0,
     [](XInterface* o, void* const* v) {
         SetProperties(At<RoxSequence*>(v, 0), As<XDaemonController>(o)->getProperties());
     }},
    {"verifyProperty", kVerifyParams, 4, 0,
     [](XInterface* o, void* const* v) {
         auto& result = At<ResultOfVerification>(v, 2);
         std::string message;
         uint16_t code = 0;
         At<uint32_t>(v, 3) =
             As<XDaemonController>(o)->verifyProperty(At<uint16_t>(v, 0), ToEntry(At<Property>(v, 1)), code, message)
                 ? 1
                 : 0;
         result.Code = code;
         // The result cell can arrive without a message string, and ROX_setString needs one to
         // write into; an existing string is reused.
         if (!result.Message) result.Message = ROX_newEmptyString();
         ROX_setString(result.Message, message.c_str());
     }},
    {"setProperties", kSetPropertiesParams, 1, kOneWay,
     [](XInterface* o, void* const* v) {
         As<XDaemonController>(o)->setProperties(PropertiesOf(At<RoxSequence*>(v, 0)));
     }},
};

#undef ADMIN_OBSERVABLE_METHODS

// The serving side reads what the caller sends and writes what the caller receives, so in becomes
// out and out becomes in; a parameter that is both stays both.
uint8_t Reversed(uint8_t direction) {
    return static_cast<uint8_t>(((direction & kIn) ? kOut : 0) | ((direction & kOut) ? kIn : 0));
}

// The stub's parameter cells, each built and destroyed by its type.
class Cells {
public:
    explicit Cells(const AdminMethodDecl& method) : method_(method) {
        constexpr size_t kSlot = 32;  // room and alignment for any cell here
        // One block holds all cells, 32 bytes apart: the three parameters of login sit at offsets
        // 0, 32 and 64. The extra unit rounds the division up and keeps the block non-empty for a
        // method without parameters. A parameter type larger than kSlot would run into the next
        // cell.
        storage_ = std::make_unique<std::max_align_t[]>(
            (kSlot * static_cast<size_t>(method.count)) / sizeof(std::max_align_t) + 1);
        auto* at = reinterpret_cast<unsigned char*>(storage_.get());
        for (int32_t i = 0; i < method.count; ++i) {
            const RoxTypeInfo* type = method.params[i].type();
            // Zeroing comes first because a type may have no init function; its cell then starts
            // as zero. Flag 1 without a source builds a default value, and flag 0 in the
            // destructor destroys it.
            std::memset(at, 0, kSlot);
            if (type->initFunction) type->initFunction(at, nullptr, 1, type);
            values_.push_back(at);
            at += kSlot;
        }
    }
    ~Cells() {
        for (size_t i = 0; i < values_.size(); ++i) {
            const RoxTypeInfo* type = method_.params[i].type();
            if (type->initFunction) type->initFunction(values_[i], nullptr, 0, type);
        }
    }
    Cells(const Cells&) = delete;
    Cells& operator=(const Cells&) = delete;

    void* const* Values() const { return values_.data(); }

private:
    // Kept by reference, so the declaration must outlive the cells; the method lists here are
    // constants that last for the whole program.
    const AdminMethodDecl& method_;
    std::unique_ptr<std::max_align_t[]> storage_;
    std::vector<void*> values_;
};

int32_t ProxyCall(const AdminInterfaceDecl& decl, uint16_t method, void* context, void* const* values) {
    if (method >= decl.count || !context) return 0;
    const AdminMethodDecl& declared = decl.methods[method];
    const std::vector<RoxParamDesc> descs = Descriptors(declared, false);
    // The number sent is the position plus 4, and Dispatch subtracts it again. The flags tell the
    // runtime whether to wait for an answer.
    return ROX_request(static_cast<RoxContext*>(context), static_cast<uint16_t>(4 + method), declared.flags, values,
                       descs.data(), declared.count);
}

// Table entries are called by the runtime, so no C++ exception may leave through them. A failure
// becomes the pending exception and the result 0; an index out of range also gives 0, but sets no
// exception.
int32_t LocalCall(const AdminInterfaceDecl& decl, uint16_t method, void* object, void* const* values) {
    if (method >= decl.count) return 0;
    try {
        decl.methods[method].local(static_cast<XInterface*>(object), values);
        return 1;
    } catch (...) {
        SetPendingFromCurrent();
    }
    return 0;
}

int Dispatch(const AdminInterfaceDecl& decl, RoxIfc* object, uint16_t methodIndex, RoxRequest* request) {
    switch (methodIndex) {
        case kRoxQueryInterface:
            return ROX_unmarshalMethod_XInterface_queryInterface(object, request);
        case kRoxAcquire:
            return ROX_unmarshalMethod_XInterface_acquire(object, request);
        case kRoxRelease:
            return ROX_unmarshalMethod_XInterface_release(object, request);
        default:
            break;
    }
    // The lower bound is tested first because the unsigned subtraction would wrap for a smaller
    // index. Returning 0 reports that the method is not one of this interface.
    if (methodIndex < 4 || methodIndex - 4u >= decl.count) return 0;
    const AdminMethodDecl& declared = decl.methods[methodIndex - 4u];
    const bool oneWay = (declared.flags & kOneWay) != 0;
    const std::vector<RoxParamDesc> descs = Descriptors(declared, true);
    Cells cells(declared);
    try {
        // If the parameters cannot be read, the method is not called, yet an answered call still
        // gets its reply below.
        if (ROX_unmarshal(request, cells.Values(), descs.data(), declared.count)) {
            // Slots and wire numbers differ by one: three base methods fill slots 0 to 2, so the
            // method at position 3 has number 7 but slot 6.
            const auto call = reinterpret_cast<DeclaredMethod>(object->methodTable[3 + (methodIndex - 4u)]);
            (void)call(object->object, cells.Values());
        }
        // The entry's return value is ignored because a failure inside it is left as the pending
        // exception. This call raises it, and the handler below sets it again for the reply.
        ROX_handleException(1);
    } catch (const ORoxException& raised) {
        // Nobody waits for a one-way call's failure.
        if (!oneWay) ROX_setException(&raised, raised.GetName());
    }
    if (!oneWay) {
        // The results are written while cells is still in scope, as its destructor releases the
        // strings, sequences and references they hold.
        ROX_marshal(request, cells.Values(), descs.data(), declared.count);
        ROX_executeRequest(request);
    }
    return 1;
}

// Interface cells: flag 1 copies through queryInterface, flag 0 releases.
void InitInterface(const Rik& key, void* cell, const void* source, int flag) {
    auto* target = static_cast<RoxIfc*>(cell);
    if (flag == 0) {
        RoxReleaseIfc(*target);
        *target = RoxIfc{nullptr, nullptr};
        return;
    }
    *target = RoxIfc{nullptr, nullptr};
    // Without a source, as when Cells builds a parameter, the reference stays empty. A filled
    // source is queried for this interface's key, and the copy holds a reference of its own that
    // flag 0 gives back.
    const auto* from = static_cast<const RoxIfc*>(source);
    if (!from || !from->object || !from->methodTable) return;
    (void)reinterpret_cast<QueryInterfaceMethod>(from->methodTable[0])(from->object, &key, target);
}

constexpr RoxParamDesc kContextIdMember[] = {{kRoxContextIdCode, 3, nullptr}};

// An interface reference travels as the context id of its object.
int MarshalInterface(const AdminInterfaceDecl& decl, void* cell, RoxRequest* request, int direction) {
    auto* ifc = static_cast<RoxIfc*>(cell);
    RoxContextId id = kRoxNullContextId;
    void* values[] = {&id};
    if (direction != 0) {
        // A nonzero direction writes. An empty reference sends the null id, so the reader can tell
        // it from an object; for a real object the context ties the id to this interface's stub.
        if (ifc->object) id = ROX_createContext(ifc, StubDispatch(decl), ProxyTable(decl), request);
        return MarshalMembers(request, 1, values, kContextIdMember, 1);
    }
    // Frees the words of an id that was read, on each of the returns below. With a count of 1,
    // data is not a block to free.
    struct Words {
        RoxContextId& id;
        ~Words() {
            if (id.wordCount != 1) std::free(reinterpret_cast<void*>(id.data));
        }
    } words{id};
    if (!MarshalMembers(request, 0, values, kContextIdMember, 1)) return 0;
    // The old reference is released only after the id has been read, so a failed read leaves the
    // cell as it was.
    RoxReleaseIfc(*ifc);
    *ifc = RoxIfc{nullptr, nullptr};
    // The null id means that an empty reference was sent: the cell stays empty and the call
    // succeeds. For another id the cell gets a virtual context that calls through this interface's
    // proxy table.
    if (id.id == -1) return 1;
    return ROX_createVirtualContext(id, request, &decl.key, ProxyTable(decl), ifc);
}

// The tables of one interface, made from its declaration.
template <const AdminInterfaceDecl& D, size_t N>
struct Binding {
    // The runtime calls an entry with just an object and the values, so the method's position has
    // to be part of the function itself: one instance is made per position.
    template <size_t I>
    static int32_t ProxyEntry(void* context, void* const* values) {
        return ProxyCall(D, I, context, values);
    }
    template <size_t I>
    static int32_t LocalEntry(void* object, void* const* values) {
        return LocalCall(D, I, object, values);
    }
    template <size_t... I>
    static RoxMethodTable MakeProxy(std::index_sequence<I...>) {
        // The base methods must come first and the rest in declared order, because callers compute
        // a slot as 3 plus the position. Being static, the table is built on first use and stays
        // valid until the program ends.
        static const RoxMethod table[] = {reinterpret_cast<RoxMethod>(&ROX_marshalMethod_XInterface_queryInterface),
                                          reinterpret_cast<RoxMethod>(&ROX_marshalMethod_XInterface_acquire),
                                          reinterpret_cast<RoxMethod>(&ROX_marshalMethod_XInterface_release),
                                          reinterpret_cast<RoxMethod>(&ProxyEntry<I>)...};
        return table;
    }
    template <size_t... I>
    static RoxMethodTable MakeLocal(std::index_sequence<I...>) {
        static const RoxMethod table[] = {reinterpret_cast<RoxMethod>(&_XInterface_queryInterface),
                                          reinterpret_cast<RoxMethod>(&_XInterface_acquire),
                                          reinterpret_cast<RoxMethod>(&_XInterface_release),
                                          reinterpret_cast<RoxMethod>(&LocalEntry<I>)...};
        return table;
    }
    static RoxMethodTable Proxy() { return MakeProxy(std::make_index_sequence<N>()); }
    static RoxMethodTable Local() { return MakeLocal(std::make_index_sequence<N>()); }
    static int Stub(RoxIfc* object, uint16_t methodIndex, RoxRequest* request) {
        return Dispatch(D, object, methodIndex, request);
    }
    static void Init(void* cell, const void* source, int flag, const RoxTypeInfo*) {
        InitInterface(D.key, cell, source, flag);
    }
    static int Marshal(void* cell, RoxRequest* request, int direction) {
        return MarshalInterface(D, cell, request, direction);
    }
    static const RoxTypeInfo* Type() {
        static const RoxTypeInfo type = {sizeof(RoxIfc), kRoxInterface, D.name, kPackage, &Init, &Marshal, nullptr,
                                         nullptr};
        return &type;
    }
};

// One row per interface, hiding the template parameters behind plain function pointers so that
// rows for different interfaces fit in one array.
struct Tables {
    const AdminInterfaceDecl* decl;
    RoxMethodTable (*proxy)();
    RoxMethodTable (*local)();
    RoxStubDispatch stub;
    const RoxTypeInfo* (*type)();
};

template <const AdminInterfaceDecl& D, size_t N>
constexpr Tables TablesOf() {
    using B = Binding<D, N>;
    return {&D, &B::Proxy, &B::Local, &B::Stub, &B::Type};
}

}  // namespace

template <size_t N>
constexpr uint16_t Count(const AdminMethodDecl (&)[N]) {
    return static_cast<uint16_t>(N);
}

const AdminInterfaceDecl kXPasswordManagerDecl = {"XPasswordManager", kXPasswordManagerKey, kPasswordManagerMethods,
                                                  Count(kPasswordManagerMethods)};
const AdminInterfaceDecl kXDaemonManagerDecl = {"XDaemonManager", kXDaemonManagerKey, kDaemonManagerMethods,
                                                Count(kDaemonManagerMethods)};
const AdminInterfaceDecl kXDaemonControllerDecl = {"XDaemonController", kXDaemonControllerKey,
                                                   kDaemonControllerMethods, Count(kDaemonControllerMethods)};
const AdminInterfaceDecl kXObserverDecl = {"XObserver", kXObserverKey, kObserverMethods, Count(kObserverMethods)};
const AdminInterfaceDecl kXObservableDecl = {"XObservable", kXObservableKey, kObservableMethods,
                                             Count(kObservableMethods)};

namespace {

// In the package's registration order.
const Tables kTables[] = {
    TablesOf<kXPasswordManagerDecl, std::size(kPasswordManagerMethods)>(),
    TablesOf<kXDaemonManagerDecl, std::size(kDaemonManagerMethods)>(),
    TablesOf<kXDaemonControllerDecl, std::size(kDaemonControllerMethods)>(),
    TablesOf<kXObserverDecl, std::size(kObserverMethods)>(),
    TablesOf<kXObservableDecl, std::size(kObservableMethods)>(),
};

const Tables& TablesFor(const AdminInterfaceDecl& decl) {
    for (const Tables& tables : kTables) {
        // Compares addresses, not keys: a copy of a declaration would not be found and would end
        // the program.
        if (tables.decl == &decl) return tables;
    }
    std::abort();  // every declaration is in the list
}

void RegisterInterface(const AdminInterfaceDecl& decl) {
    const Tables& tables = TablesFor(decl);
    // First the client's side alone, then with the stub.
    ROX_registerInterface(&decl.key, tables.proxy(), nullptr);
    ROX_registerInterface(&decl.key, tables.proxy(), tables.stub);
    ROX_registerType(tables.type());
}

}  // namespace

// Looks up by key value, for callers that hold just a key; unlike TablesFor, an unknown one gives
// null.
const AdminInterfaceDecl* FindAdminInterface(const Rik& key) {
    for (const Tables& tables : kTables) {
        if (tables.decl->key == key) return tables.decl;
    }
    return nullptr;
}

RoxMethodTable ProxyTable(const AdminInterfaceDecl& decl) { return TablesFor(decl).proxy(); }
RoxMethodTable LocalTable(const AdminInterfaceDecl& decl) { return TablesFor(decl).local(); }
RoxStubDispatch StubDispatch(const AdminInterfaceDecl& decl) { return TablesFor(decl).stub; }
const RoxTypeInfo* InterfaceType(const AdminInterfaceDecl& decl) { return TablesFor(decl).type(); }

std::vector<RoxParamDesc> Descriptors(const AdminMethodDecl& method, bool stub) {
    std::vector<RoxParamDesc> descs;
    for (int32_t i = 0; i < method.count; ++i) {
        const RoxTypeInfo* type = method.params[i].type();
        const uint8_t direction = stub ? Reversed(method.params[i].direction) : method.params[i].direction;
        RoxMarshalFunction marshal = type->marshalFunction;
        // For a sequence the descriptor carries the marshal function of its elements, not that of
        // the sequence type; it is null when no element type is recorded.
        if (type->typeCode == kRoxSequence) marshal = type->elementType ? type->elementType->marshalFunction : nullptr;
        descs.push_back(RoxParamDesc{type->typeCode, direction, marshal});
    }
    return descs;
}

// index is the wire number, so 7 calls slot 6. Proxy and local tables share this layout, so the
// caller need not know which kind it holds. An empty reference or a bad index gives 0 without
// setting an exception, whereas a failing local method gives 0 with one pending.
int32_t CallMethod(const AdminInterfaceDecl& decl, const RoxIfc& ifc, uint16_t index, void* const* values) {
    if (!ifc.object || !ifc.methodTable || index < 4 || index - 4u >= decl.count) return 0;
    return reinterpret_cast<DeclaredMethod>(ifc.methodTable[3 + (index - 4u)])(ifc.object, values);
}

void SetPendingFromCurrent() {
    try {
        // Rethrows the exception being handled in order to sort it by type, so this function may
        // be called only from inside a catch block; elsewhere the bare throw terminates the
        // program.
        throw;
    } catch (const ORoxException& raised) {
        ROX_setException(&raised, raised.GetName());
    } catch (...) {
        // The value is built by its type's own functions: its class lives
        // in the runtime.
        const RoxTypeInfo* type = ROX_ORoxUnknownException_getTypeInfo();
        // The division is rounded up by one unit: with 16-byte units, a 40-byte value gets 3
        // units, or 48 bytes. Other exceptions all end up as this one type, so their own text does
        // not reach the caller.
        auto cell = std::make_unique<std::max_align_t[]>(type->size / sizeof(std::max_align_t) + 1);
        type->initFunction(cell.get(), nullptr, 1, type);
        ROX_setException(cell.get(), ORoxUnknownException::kName);
        type->initFunction(cell.get(), nullptr, 0, type);
    }
}

void RegisterAdminInterfaces() {
    static std::once_flag once;
    // Later calls do nothing, and a concurrent one waits until the first has finished. Value types
    // are registered ahead of the interface whose methods carry them, such as the daemon entry and
    // its sequence before XDaemonManager.
    std::call_once(once, [] {
        RegisterInterface(kXPasswordManagerDecl);
        ROX_registerType(DaemonType());
        ROX_registerType(SeqOfDaemonsType());
        RegisterInterface(kXDaemonManagerDecl);
        ROX_registerType(StatusOfDaemonType());
        ROX_registerType(TypeOfPropertyType());
        ROX_registerType(PropertyType());
        ROX_registerType(SeqOfPropertiesType());
        ROX_registerType(ResultOfVerificationType());
        RegisterInterface(kXDaemonControllerDecl);
        RegisterInterface(kXObserverDecl);
        RegisterInterface(kXObservableDecl);
    });
}

}  // namespace admin
