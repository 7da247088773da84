/*
 * Turns a call's values into a message and back, and serves the calls that arrive. Parameters are
 * laid out by a descriptor table, SendNow puts a header before them and gives the record to the
 * engine, and MakeIncoming rebuilds a record from the received bytes. Execute runs twice on a
 * served record: first with kIncoming set, through Receive and Serve to the stub, then from the
 * stub with kReply set, to SendNow. Failures wait as the thread's pending exception, move into
 * exceptionValue and leave in the exception block. The writing and reading sides must keep the
 * same order of fields.
 */
#include "rox/RoxRequest.h"

#include "platform/osl/thread.h"
#include "platform/tools/diagnostics.h"
#include "rox/ORoxSystemException.h"
#include "rox/ORoxUnknownException.h"
#include "rox/ROX_Any.h"
#include "rox/ROX_String.h"
#include "rox/Rik.h"
#include "rox/RoxContext.h"
#include "rox/RoxContextTable.h"
#include "rox/RoxExceptionRegistry.h"
#include "rox/RoxInterfaceTable.h"
#include "rox/RoxRequestEngine.h"
#include "rox/RoxSequence.h"
#include "rox/RoxTypeRegistry.h"
#include "rox/RoxValueMarshal.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace {

// Strings read from a stream are released with std::free, so a plain unique_ptr, which uses
// delete, would not do.
struct TextFree {
    void operator()(char* text) const { std::free(text); }
};
using Text = std::unique_ptr<char, TextFree>;

struct StringDelete {
    void operator()(ROX_String* string) const { ROX_deleteString(string); }
};

// The id is narrowed to fit executingThread, where -1 stands for no executing thread.
int32_t CurrentThread() { return static_cast<int32_t>(osl::Thread::CurrentId()); }

constexpr const char* kComponent = "rox";

// Leaves the failure pending on this thread. The exported functions report failures this way, and
// SendNow picks a pending one up for a reply.
void RecordPending(const ORoxSystemException& failure) { ROX_setException(&failure, failure.GetName()); }

// Destroys and frees the pending value. The type's initFunction with 0 as third argument ends the
// value's life, with 1 it begins it; the memory itself comes from malloc, so it is freed
// separately.
void DropPendingOfThread() {
    void* value = nullptr;
    const RoxTypeInfo* type = nullptr;
    if (!RoxExceptionRegistry::TakePendingException(&value, &type)) return;
    if (type && type->initFunction) type->initFunction(value, nullptr, 0, type);
    std::free(value);
}

// Gives the calling thread an identity for a phase when it has none, and
// takes it away again when the phase ends, however it ends.
class IdentityScope {
public:
    // Sets the identity only if the thread has none, and remembers that it did. Scopes can
    // therefore nest: when Receive has given the caller's identity, the scope in SendNow finds it
    // set, leaves given_ false and does not clear it early.
    explicit IdentityScope(const RoxThreadIdentity& identity)
        : given_(identity.IsSet() && !RoxExceptionRegistry::GetThreadIdentity().IsSet()) {
        if (given_) RoxExceptionRegistry::SetThreadIdentity(identity, true);
    }
    ~IdentityScope() {
        if (given_) RoxExceptionRegistry::SetThreadIdentity({0, 0}, true);
    }
    IdentityScope(const IdentityScope&) = delete;
    IdentityScope& operator=(const IdentityScope&) = delete;

private:
    bool given_;
};

// Views a slot as the caller's variable. Nothing checks the type here, so the descriptor's type
// code must match what the slot really points to; the walks reject a null slot before they get
// here.
template <class T>
T& Cell(void* slot) {
    return *static_cast<T*>(slot);
}

// Reads the type code written before a struct, interface or any, and fails if the peer sent
// another kind of value, before its bytes are taken for the wrong type.
void ExpectHeader(RoxMarshalStream& stream, uint16_t code) {
    if (unmarshalTypeHeader(stream) != code) RoxThrowMarshalError();
}

}  // namespace

// Find a service: name and key in, the service's context id and whether it
// was found out.
const RoxParamDesc kRoxFindServiceParams[kRoxFindServiceCount] = {
    {kRoxString, RoxRequest::kIn, nullptr},
    {kRoxStruct, RoxRequest::kIn, ROX_marshalFunction_RIK},
    {kRoxInterface, RoxRequest::kOut, marshalFunctionContextId},
    {kRoxBoolean, RoxRequest::kOut, nullptr},
};
// Peer number: the connection's own identifier out.
const RoxParamDesc kRoxPeerNumberParams[1] = {{kRoxULong, RoxRequest::kOut, nullptr}};

// The exception is destroyed first, while the engine is still held. Leave gets the thread that
// took the hold, because the record may be deleted on a different one.
RoxRequest::~RoxRequest() {
    DropException();
    if (engineUses) engineUses->Leave(holder);
}

// The record is made before the engine is looked up because UseEngine enters the hold into it. If
// anything throws after that, the unique_ptr frees the record and its destructor gives the hold
// back.
std::unique_ptr<RoxRequest> RoxRequest::MakeOutgoing(const RoxContext* context, uint16_t methodIndex,
                                                     uint32_t flags) {
    auto request = std::make_unique<RoxRequest>();
    RoxRequestEngine* engine = context ? RoxContextTable::Get().UseEngine(context, *request) : nullptr;
    if (!engine) throw ORoxSystemException(kRoxNoConnection);
    request->engine = engine;
    request->methodIndex = methodIndex;
    request->flags = flags;
    request->requestId = engine->NextRequestId();
    request->readContext = engine->GetReadContext();
    request->writeContext = engine->GetWriteContext();
    request->SetContextId(context->contextId);
    return request;
}

// Unlike MakeOutgoing, this takes no hold on the engine, so the engine must stay alive while the
// record uses it. The context id keeps its default, the null id. Without an engine the request id
// stays 0 and the value contexts stay null.
std::unique_ptr<RoxRequest> RoxRequest::MakeSystem(RoxRequestEngine* engine, uint16_t methodIndex, uint32_t flags) {
    auto request = std::make_unique<RoxRequest>();
    request->engine = engine;
    request->methodIndex = methodIndex;
    request->flags = flags;
    if (engine) {
        request->requestId = engine->NextRequestId();
        request->readContext = engine->GetReadContext();
        request->writeContext = engine->GetWriteContext();
    }
    return request;
}

// Reads the fields in the order SendNow writes them: request id, origin, thread, context id,
// method index, flags, exception block. The origin comes before the thread in the message, but the
// identity is built as thread, then origin.
std::unique_ptr<RoxRequest> RoxRequest::MakeIncoming(RoxRequestEngine* engine, const RoxMarshalStream& received) {
    auto request = std::make_unique<RoxRequest>();
    request->engine = engine;
    if (engine) {
        request->readContext = engine->GetReadContext();
        request->writeContext = engine->GetWriteContext();
    }
    request->parameterStream = received;
    request->parameterStream.SetPosition(0);
    RoxMarshalStream& stream = request->parameterStream;
    request->requestId = unmarshalULong(stream);
    uint32_t origin = unmarshalULong(stream);
    // Undoes the ExportWord that the sender's write context applied; without a read context the
    // word is used as it came.
    if (request->readContext) origin = request->readContext->ImportWord(origin);
    const uint32_t thread = unmarshalULong(stream);
    request->identity = {thread, origin};
    RoxContextId id = unmarshalContextId(stream, request->readContext);
    try {
        // An id of other than one word arrives with its words in malloc memory. SetContextId
        // copies them into the record, so the buffer is freed on both paths, including when the
        // copy runs out of memory.
        request->SetContextId(id);
    } catch (...) {
        if (id.wordCount != 1) std::free(reinterpret_cast<void*>(id.data));
        throw;
    }
    if (id.wordCount != 1) std::free(reinterpret_cast<void*>(id.data));
    request->methodIndex = unmarshalUShort(stream);
    // kIncoming marks the record as one to serve, so the first Execute goes to Receive instead of
    // sending.
    request->flags = unmarshalULong(stream) | kIncoming;
    request->ReadExceptionBlock();
    return request;
}

// A single word is held in data itself and needs no copy. Otherwise data is an address: for three
// words, contextWords gets three elements and data is pointed at them, so the id does not depend
// on the source's memory afterwards. contextWords must not be changed without setting data again.
void RoxRequest::SetContextId(const RoxContextId& id) {
    contextId = id;
    contextWords.clear();
    if (id.wordCount == 1) return;
    if (id.data && id.wordCount > 0) {
        const auto* words = reinterpret_cast<const uint32_t*>(id.data);
        contextWords.assign(words, words + id.wordCount);
    }
    contextId.data = reinterpret_cast<uintptr_t>(contextWords.empty() ? nullptr : contextWords.data());
}

// Writes the parameters whose direction shares a bit with mask, in table order. With mask kIn (1),
// a parameter of direction 1 or 3 is written and one of direction 2 is skipped. An unknown type
// code fails the walk, and what was written before it stays in the stream.
void RoxRequest::WriteParameters(void* const* values, const RoxParamDesc* table, int32_t count, uint8_t mask) {
    if (!values || !table) return;
    RoxMarshalStream& stream = parameterStream;
    for (int32_t i = 0; i < count; ++i) {
        const RoxParamDesc& desc = table[i];
        if (!(desc.direction & mask)) continue;
        void* slot = values[i];
        // Tested before the null check, so a void entry may have a null slot.
        if (desc.typeCode == kRoxVoid) continue;
        if (!slot) RoxThrowMarshalError();
        switch (desc.typeCode) {
            case kRoxOneByte: marshalOneByte(stream, Cell<uint8_t>(slot)); break;
            case kRoxByte: marshalByte(stream, Cell<uint8_t>(slot)); break;
            case kRoxChar: marshalChar(stream, Cell<char>(slot)); break;
            case kRoxInt: case kRoxLong: marshalLong(stream, Cell<int32_t>(slot)); break;
            case kRoxUInt: case kRoxULong: marshalULong(stream, Cell<uint32_t>(slot)); break;
            case kRoxShort: marshalShort(stream, Cell<int16_t>(slot)); break;
            case kRoxUShort: marshalUShort(stream, Cell<uint16_t>(slot)); break;
            case kRoxHyper: marshalHyper(stream, Cell<int64_t>(slot)); break;
            case kRoxUHyper: marshalUHyper(stream, Cell<uint64_t>(slot)); break;
            case kRoxFloat: marshalFloat(stream, Cell<float>(slot)); break;
            case kRoxDouble: marshalDouble(stream, Cell<double>(slot)); break;
            // Booleans live in 32-bit cells, so the caller's variable must be that wide.
            case kRoxBoolean: marshalBoolean(stream, Cell<uint32_t>(slot)); break;
            case kRoxTypeHeader: marshalTypeHeader(stream, static_cast<uint16_t>(Cell<uint32_t>(slot))); break;
            case kRoxString: {
                auto& string = Cell<ROX_String*>(slot);
                // A null string is replaced by an empty one in the caller's own variable, not just
                // in the message, so the caller has a string to release afterwards.
                if (!string) string = ROX_newEmptyString();
                marshalString(stream, ROX_getString(string));
                break;
            }
            case kRoxStruct:
            case kRoxInterface:
                if (!desc.marshalFunction) RoxThrowMarshalError();
                // The type code goes first so that ExpectHeader can check it on the reading side.
                // The last argument of the marshal function is 1 to write and 0 to read.
                marshalTypeHeader(stream, desc.typeCode);
                desc.marshalFunction(slot, this, 1);
                break;
            case kRoxSequence:
                marshalSequence(*this, Cell<RoxSequence*>(slot), desc.marshalFunction);
                break;
            case kRoxContextIdCode:
                marshalContextId(stream, Cell<RoxContextId>(slot), writeContext);
                break;
            case kRoxAny:
                marshalTypeHeader(stream, kRoxAny);
                ROX_marshalFunctionROX_Any(slot, this, 1);
                break;
            default:
                RoxThrowMarshalError();
        }
    }
}

// Mirrors WriteParameters case by case; a change to one layout must be made in both. Cells are
// filled as the walk proceeds, so after a failure the earlier ones already hold new values.
void RoxRequest::ReadParameters(void* const* values, const RoxParamDesc* table, int32_t count, uint8_t mask) {
    if (!values || !table) return;
    RoxMarshalStream& stream = parameterStream;
    for (int32_t i = 0; i < count; ++i) {
        const RoxParamDesc& desc = table[i];
        if (!(desc.direction & mask)) continue;
        void* slot = values[i];
        if (desc.typeCode == kRoxVoid) continue;
        if (!slot) RoxThrowMarshalError();
        switch (desc.typeCode) {
            case kRoxOneByte: Cell<uint8_t>(slot) = unmarshalOneByte(stream); break;
            case kRoxByte: Cell<uint8_t>(slot) = unmarshalByte(stream); break;
            case kRoxChar: Cell<char>(slot) = unmarshalChar(stream); break;
            case kRoxInt: case kRoxLong: Cell<int32_t>(slot) = unmarshalLong(stream); break;
            case kRoxUInt: case kRoxULong: Cell<uint32_t>(slot) = unmarshalULong(stream); break;
            case kRoxShort: Cell<int16_t>(slot) = unmarshalShort(stream); break;
            case kRoxUShort: Cell<uint16_t>(slot) = unmarshalUShort(stream); break;
            case kRoxHyper: Cell<int64_t>(slot) = unmarshalHyper(stream); break;
            case kRoxUHyper: Cell<uint64_t>(slot) = unmarshalUHyper(stream); break;
            case kRoxFloat: Cell<float>(slot) = unmarshalFloat(stream); break;
            case kRoxDouble: Cell<double>(slot) = unmarshalDouble(stream); break;
            case kRoxBoolean: Cell<uint32_t>(slot) = unmarshalBoolean(stream); break;
            case kRoxTypeHeader: Cell<uint32_t>(slot) = unmarshalTypeHeader(stream); break;
            case kRoxString: {
                // The text is owned here until AdoptRoxString takes it, so it is not lost if
                // making the empty string throws.
                Text text(unmarshalString(stream));
                auto& string = Cell<ROX_String*>(slot);
                if (!string) string = ROX_newEmptyString();
                AdoptRoxString(string, text.release());
                break;
            }
            case kRoxStruct:
            case kRoxInterface:
                ExpectHeader(stream, desc.typeCode);
                if (!desc.marshalFunction) RoxThrowMarshalError();
                desc.marshalFunction(slot, this, 0);
                break;
            case kRoxSequence:
                // A sequence cell must hold a sequence: it names the element type.
                if (!Cell<RoxSequence*>(slot)) RoxThrowMarshalError();
                unmarshalSequence(*this, Cell<RoxSequence*>(slot), desc.marshalFunction);
                break;
            case kRoxContextIdCode: {
                // The new id is read before the old one is freed, so a read that throws leaves the
                // cell as it was. The cell must hold a valid id beforehand, since its wordCount
                // decides whether data is freed as memory.
                RoxContextId read = unmarshalContextId(stream, readContext);
                auto& id = Cell<RoxContextId>(slot);
                if (id.wordCount != 1) std::free(reinterpret_cast<void*>(id.data));
                id = read;
                break;
            }
            case kRoxAny:
                ExpectHeader(stream, kRoxAny);
                ROX_marshalFunctionROX_Any(slot, this, 0);
                break;
            default:
                RoxThrowMarshalError();
        }
    }
}

void RoxRequest::Marshal(void* const* values, const RoxParamDesc* table, int32_t count, uint8_t mask) {
    if (executingThread != -1) {
        // Taken before the test on count, so a reply without results still picks up the pending
        // exception. With an exception carried, no parameters are written, since its value takes
        // their place.
        if (flags & kReply) TakePendingException();
        executingThread = -1;
    }
    if (exceptionValue || !values || !table || count <= 0) return;
    WriteParameters(values, table, count, mask);
}

void RoxRequest::Unmarshal(void* const* values, const RoxParamDesc* table, int32_t count, uint8_t mask) {
    // Counts the walks in progress on this record. An Unmarshal called from a marshal function
    // goes from 1 to 2 and back to 1, so it does not empty the stream that the outer walk is still
    // reading.
    ++nestingCount;
    try {
        if (exceptionValue) {
            // The exception is passed on before DropException frees its value.
            ROX_setException(exceptionValue, exceptionType ? exceptionType->name : nullptr);
            DropException();
        } else {
            ReadParameters(values, table, count, mask);
        }
    } catch (...) {
        --nestingCount;
        throw;
    }
    if (--nestingCount == 0) parameterStream = RoxMarshalStream();
}

// With nothing pending, an exception already carried is kept; otherwise the pending one replaces
// it, and the record owns the value from then on.
void RoxRequest::TakePendingException() {
    void* value = nullptr;
    const RoxTypeInfo* type = nullptr;
    if (!RoxExceptionRegistry::TakePendingException(&value, &type)) return;
    DropException();
    exceptionValue = value;
    exceptionType = type;
}

// Clears both fields after freeing, so a second call, such as the destructor's, does nothing.
void RoxRequest::DropException() {
    if (!exceptionValue) return;
    if (exceptionType && exceptionType->initFunction) {
        exceptionType->initFunction(exceptionValue, nullptr, 0, exceptionType);
    }
    std::free(exceptionValue);
    exceptionValue = nullptr;
    exceptionType = nullptr;
}

// Ends the header with 0 when there is no exception, or with 1, the type name and the package
// name. The value itself goes to the parameter stream.
void RoxRequest::WriteExceptionBlock() {
    if (!exceptionValue) {
        marshalBoolean(headerStream, 0);
        return;
    }
    // The value goes in place of the parameters. One that cannot be written
    // travels as the marshalling failure it is, so the reply still goes.
    parameterStream = RoxMarshalStream();
    bool written = false;
    if (exceptionType && exceptionType->marshalFunction) {
        try {
            exceptionType->marshalFunction(exceptionValue, this, 1);
            written = true;
        } catch (const ORoxSystemException&) {
        }
    }
    if (!written) {
        DropException();
        // Starts again on an empty stream, because the failed attempt may have written part of a
        // value.
        parameterStream = RoxMarshalStream();
        // Allocated with malloc and built in place because DropException ends every carried
        // exception with initFunction and std::free.
        void* value = std::malloc(sizeof(ORoxSystemException));
        if (!value) throw std::bad_alloc();
        new (value) ORoxSystemException(kRoxMarshalError);
        exceptionValue = value;
        exceptionType = ROX_ORoxSystemException_getTypeInfo();
        exceptionType->marshalFunction(exceptionValue, this, 1);
    }
    marshalBoolean(headerStream, 1);
    marshalString(headerStream, exceptionType->name);
    marshalString(headerStream, exceptionType->package);
    // Comes last, as the names are read through exceptionType, which this clears. It also leaves
    // the record free to carry another exception.
    DropException();
}

void RoxRequest::ReadExceptionBlock() {
    RoxMarshalStream& stream = parameterStream;
    if (!unmarshalBoolean(stream)) return;
    const Text name(unmarshalString(stream));
    // Read to move past it in the stream; the type is looked up by name alone.
    const Text package(unmarshalString(stream));
    // Only a registered exception type is made from a peer's name.
    const RoxTypeInfo* type = name ? ROX_getTypeInfo(name.get()) : nullptr;
    // The type must also be an exception type, so a peer cannot have some other registered type
    // built by naming it. Anything else becomes an ORoxUnknownException, and its value is left
    // unread.
    if (type && type->typeCode == kRoxException && type->marshalFunction && type->initFunction) {
        // At least one byte is asked for, since malloc(0) may return null, which would look like a
        // lack of memory.
        void* value = std::malloc(std::max<size_t>(type->size, 1));
        if (!value) throw std::bad_alloc();
        try {
            type->initFunction(value, nullptr, 1, type);
        } catch (...) {
            std::free(value);
            throw;
        }
        // Holds the count up so that an Unmarshal inside the marshal function does not empty the
        // stream halfway through the value.
        ++nestingCount;
        try {
            type->marshalFunction(value, this, 0);
        } catch (...) {
            --nestingCount;
            // The value was constructed by now, so it is destroyed before its memory is freed; the
            // handler above, where construction failed, just frees.
            type->initFunction(value, nullptr, 0, type);
            std::free(value);
            throw;
        }
        if (--nestingCount == 0) parameterStream = RoxMarshalStream();
        exceptionValue = value;
        exceptionType = type;
        return;
    }
    void* value = std::malloc(sizeof(ORoxUnknownException));
    if (!value) throw std::bad_alloc();
    new (value) ORoxUnknownException();
    exceptionValue = value;
    exceptionType = ROX_ORoxUnknownException_getTypeInfo();
}

int RoxRequest::Execute() {
    executingThread = CurrentThread();
    // Resets executingThread on every way out, including an exception.
    struct Done {
        RoxRequest& request;
        ~Done() { request.executingThread = -1; }
    } done{*this};
    if (flags & kIncoming) return Receive();
    // A call's exception is its own: one left over from an earlier call of
    // this thread is not raised after this one.
    if (!(flags & kReply)) DropPendingOfThread();
    SendNow();
    return 1;
}

int RoxRequest::Receive() {
    // Turns the record into its own reply, so an Execute by the stub sends instead of serving
    // again. Flags 0x20000000 become 0x40000000; a one-way 0xA0000000 becomes 0xC0000000.
    flags = (flags & ~kIncoming) | kReply;
    // Calls the object makes while serving carry the caller's identity.
    IdentityScope scope(identity);
    // What this request leaves pending is its own: it goes in its reply or
    // nowhere, never into the next reply of this thread.
    RoxExceptionRegistry::PendingScope pending;
    const bool twoWay = !(flags & kOneWay);
    int result = 0;
    try {
        result = Serve();
    } catch (const ORoxSystemException& failure) {
        if (const char* text = failure.GetMessage(); text && std::strcmp(text, kRoxMarshalError) == 0) {
            tools::Diagnose(tools::DiagnosticLevel::kWarning, kComponent,
                            "a request whose arguments do not read (method " + std::to_string(methodIndex) +
                                (twoWay ? "); the caller gets the failure" : ", one-way); it is dropped"));
        }
        // Nobody waits for the failure of a one-way request.
        if (!twoWay || answered) return 0;
        RecordPending(failure);
        Answer();
        return 0;
    } catch (...) {
        // The caller gets its answer before the exception goes on to whoever called Execute.
        if (twoWay && !answered) Answer();
        throw;
    }
    // Reached when the stub returned without executing the record, for example for a method index
    // it does not serve.
    if (twoWay && !answered) Answer();
    return result;
}

int RoxRequest::Serve() {
    // A request carries arguments, never an exception: its arguments do not
    // read, and no stub is called for it.
    if (exceptionValue) {
        DropException();
        RoxThrowMarshalError();
    }
    // An id of -1 is the null context id: the request is for the connection itself and needs no
    // context or stub.
    if (contextId.id == -1) return RunSystemRequest();
    RoxContextTable& table = RoxContextTable::Get();
    RoxContext* context = table.Pin(*this);
    if (!context) throw ORoxSystemException(kRoxNoStubObject);
    // Declared before the stub check, so the pin is given back when that check throws as well as
    // after the call.
    struct Unpin {
        RoxContextTable& table;
        RoxContext* context;
        ~Unpin() { table.Release(context); }
    } unpin{table, context};
    if (!context->stubDispatch) throw ORoxSystemException(kRoxNoStubDispatch);
    RoxIfc object = {context->object, context->methodTable};
    return context->stubDispatch(&object, methodIndex, this);
}

// The reply the stub did not send: the thread's pending exception, or the
// failure to serve the method. It replaces whatever was left to read.
void RoxRequest::Answer() {
    if (!exceptionValue && !RoxExceptionRegistry::HasPendingException()) {
        RecordPending(ORoxSystemException(kRoxMethodNotServed));
    }
    parameterStream = RoxMarshalStream();
    // Marshal, or an earlier Execute on the record, may have reset this to -1. SendNow needs it
    // set to move the pending exception into the reply.
    executingThread = CurrentThread();
    SendNow();
}

void RoxRequest::SendNow() {
    // A served one-way request has both bits, 0xC0000000, so nothing is sent even though the stub
    // executes the record as usual.
    if ((flags & kReply) && (flags & kOneWay)) return;
    RoxThreadIdentity current = RoxExceptionRegistry::GetThreadIdentity();
    // A thread without an identity starts one from its own id, with origin 1. The scope keeps it
    // on the thread while the request is being sent.
    if (!current.IsSet()) current = {osl::Thread::CurrentId(), 1};
    IdentityScope scope(current);
    identity = current;
    if (executingThread != -1 && (flags & kReply)) {
        TakePendingException();
        executingThread = -1;
    }
    if (!engine) {
        RecordPending(ORoxSystemException(kRoxConnectionLost));
        return;
    }
    headerStream = RoxMarshalStream();
    marshalULong(headerStream, requestId);
    // The origin goes through the write context, and MakeIncoming imports it on the other side.
    marshalULong(headerStream, writeContext ? writeContext->ExportWord(identity.origin) : identity.origin);
    marshalULong(headerStream, identity.thread);
    marshalContextId(headerStream, contextId, writeContext);
    marshalUShort(headerStream, methodIndex);
    marshalULong(headerStream, flags);
    // Must run before the lengths are set, because it adds to the header and may replace the
    // parameter stream.
    WriteExceptionBlock();
    headerStream.SetLength(static_cast<int32_t>(headerStream.GetPosition()));
    parameterStream.SetLength(static_cast<int32_t>(parameterStream.GetPosition()));
    // Set before Send, so if Send throws, Receive does not try to answer a second time.
    if (flags & kReply) answered = true;
    engine->Send(*this);
}

int RoxRequest::RunSystemRequest() {
    switch (methodIndex) {
        case kFindService:
            FindService();
            return 1;
        case kPeerNumber:
            PeerNumber();
            return 1;
        default:
            RecordPending(ORoxSystemException(kRoxUnknownSystemRequest));
            // executingThread is still set from Execute here, so SendNow moves the failure just
            // recorded into the reply. Unread arguments are replaced by the exception's value.
            SendNow();
            return 0;
    }
}

void RoxRequest::FindService() {
    if (!engine) throw ORoxSystemException(kRoxNoConnection);
    std::unique_ptr<ROX_String, StringDelete> nameHolder(ROX_newEmptyString());
    ROX_String* name = nameHolder.get();
    Rik key{};
    // The null id and found = 0 are the answer unless a context is exported below.
    RoxContextId id = kRoxNullContextId;
    uint32_t found = 0;
    void* values[] = {&name, &key, &id, &found};
    Unmarshal(values, kRoxFindServiceParams, kRoxFindServiceCount, kIn);
    RoxIfc object = {nullptr, nullptr};
    // The found reference is released however the answer goes.
    struct ReleaseFound {
        RoxIfc& object;
        ~ReleaseFound() {
            if (!object.object) return;
            RoxReleaseIfc(object);
            // An exception must not leave a destructor, as that would end the process.
            try {
                ROX_handleException(1);
            } catch (const ORoxException&) {
            }
        }
    } releaseFound{object};
    const int outcome = engine->Resolve(ROX_getString(name), key, &object);
    if (outcome == RoxRequestEngine::kResolved && object.object) {
        const RoxMethodTable proxyTable = ROX_getVmt(&key);
        const RoxStubDispatch dispatch = ROX_getDispatch(&key);
        // Offered only when the key's stub can serve it.
        if (proxyTable && dispatch) {
            if (RoxContext* context = RoxContextTable::Get().Export(object, dispatch, proxyTable, engine)) {
                id = context->contextId;
                found = 1;
            }
        }
    } else if (outcome == RoxRequestEngine::kTryAgain) {
        // The flag travels in the reply's header, next to results that still say the service was
        // not found.
        flags |= kResend;
    }
    Marshal(values, kRoxFindServiceParams, kRoxFindServiceCount, kOut);
    // Receive has already set kReply and cleared kIncoming, so this sends the reply rather than
    // serving the request again.
    Execute();
}

void RoxRequest::PeerNumber() {
    if (!engine) throw ORoxSystemException(kRoxNoConnection);
    Unmarshal(nullptr, nullptr, 0, kIn);  // starts the results on an empty stream
    uint32_t own = engine->GetOwnIdentifier();
    void* values[] = {&own};
    Marshal(values, kRoxPeerNumberParams, 1, kOut);
    Execute();
}

// The caller owns the record and frees it with ROX_deleteRequest.
ROX_EXPORT RoxRequest* ROX_newRequest(const RoxContext* context, uint16_t methodIndex, uint32_t flags) {
    return RoxRequest::MakeOutgoing(context, methodIndex, flags).release();
}

// Writes the in-parameters. An ORoxSystemException is left pending and reported as 0; a null
// request gives 0 with nothing recorded.
ROX_EXPORT int ROX_marshal(RoxRequest* request, void* const* values, const RoxParamDesc* table, int32_t count) {
    if (!request) return 0;
    try {
        request->Marshal(values, table, count, RoxRequest::kIn);
        return 1;
    } catch (const ORoxSystemException& failure) {
        RecordPending(failure);
        return 0;
    }
}

// Reads the results. When the reply carried an exception, the return value is still 1 and the
// exception is left pending, so callers must look for it there.
ROX_EXPORT int ROX_unmarshal(RoxRequest* request, void* const* values, const RoxParamDesc* table, int32_t count) {
    if (!request) return 0;
    try {
        request->Unmarshal(values, table, count, RoxRequest::kOut);
        return 1;
    } catch (const ORoxSystemException& failure) {
        RecordPending(failure);
        return 0;
    }
}

ROX_EXPORT int ROX_executeRequest(RoxRequest* request) {
    if (!request) return 0;
    try {
        return request->Execute();
    } catch (const ORoxSystemException& failure) {
        RecordPending(failure);
        return 0;
    }
}

// Makes a whole call in one step: marshal, execute, unmarshal on one record, which is freed on
// every path. A return of 1 does not mean the called method succeeded, since an exception from the
// peer is left pending.
ROX_EXPORT int ROX_request(const RoxContext* context, uint16_t methodIndex, uint32_t flags, void* const* values,
                           const RoxParamDesc* table, int32_t count) {
    try {
        std::unique_ptr<RoxRequest> request = RoxRequest::MakeOutgoing(context, methodIndex, flags);
        request->Marshal(values, table, count, RoxRequest::kIn);
        request->Execute();
        request->Unmarshal(values, table, count, RoxRequest::kOut);
        return 1;
    } catch (const ORoxSystemException& failure) {
        RecordPending(failure);
        return 0;
    }
}

ROX_EXPORT void ROX_deleteRequest(RoxRequest* request) { delete request; }
