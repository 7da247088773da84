// The pattern every further interface follows, written once: an interface
// derived from XInterface is declared by its method table (a name, a key
// and, per method from index 4 on, its parameters as the caller sees them
// and the call of a local implementation), and RoxInterface<declaration>
// gives it its proxy table, local table, stub dispatcher, type info, init
// and marshal functions.
//
// Entries from index 4 on take the object and an array of pointers to the
// method's parameter cells in declared order (out parameters and the
// result last) and return 1, or 0 with the exception pending. The same
// call works on a local object and on a proxy:
//     RoxInterface<kDecl>::Call(ifc, method, values)
// A proxy entry sends every parameter marked kIn and reads back every one
// marked kOut; the stub makes a cell of each parameter's type, reads the
// kIn ones, calls the object's entry, answers, and destroys every cell (so
// references it read or made are released and strings and sequences
// freed). An implementation keeps what it wants of its arguments by
// copying or acquiring.
#pragma once

#include "rox/Rik.h"
#include "rox/RoxContext.h"
#include "rox/RoxIfc.h"
#include "rox/RoxInterfaceTable.h"
#include "rox/RoxTypeInfo.h"
#include "rox/RoxTypeRegistry.h"
#include "rox/XInterface.h"

#include <cstddef>
#include <cstdint>
#include <utility>

// One parameter of a method as its caller sees it.
struct RoxParamDecl {
    const RoxTypeInfo* (*type)();
    uint8_t direction;  // RoxRequest::kIn or RoxRequest::kOut
};

// The call of a local implementation of one method (the object is the
// interface's C++ object).
using RoxLocalCall = int32_t (*)(XInterface* object, void* const* values);
// Entries of index 4 and on.
using RoxDeclaredMethod = int32_t (*)(void* object, void* const* values);

struct RoxMethodDecl {
    const char* name;
    const RoxParamDecl* params;
    int32_t count;
    RoxLocalCall local;
};

struct RoxInterfaceDecl {
    const char* name;
    const char* package;
    Rik key;
    const RoxMethodDecl* methods;
    size_t count;
};

// The generic bodies: method is the position in the declaration (index 4
// is position 0).
int32_t RoxDeclaredProxyCall(const RoxInterfaceDecl& decl, size_t method, void* context, void* const* values);
int32_t RoxDeclaredLocalCall(const RoxInterfaceDecl& decl, size_t method, void* object, void* const* values);
int RoxDeclaredDispatch(const RoxInterfaceDecl& decl, RoxIfc* object, uint16_t methodIndex, RoxRequest* request);

template <const RoxInterfaceDecl& D>
class RoxInterface {
public:
    static constexpr uint16_t kFirstMethod = 4;

    static RoxMethodTable ProxyTable() { return MakeProxyTable(std::make_index_sequence<D.count>()); }
    static RoxMethodTable LocalTable() { return MakeLocalTable(std::make_index_sequence<D.count>()); }

    static int Dispatch(RoxIfc* object, uint16_t methodIndex, RoxRequest* request) {
        return RoxDeclaredDispatch(D, object, methodIndex, request);
    }
    static void Init(void* cell, const void* source, int flag, const RoxTypeInfo*) {
        RoxInitInterfaceCell(cell, source, flag, D.key);
    }
    static int Marshal(void* cell, RoxRequest* request, int direction) {
        return RoxMarshalInterfaceCell(cell, request, direction, D.key, &Dispatch, ProxyTable());
    }
    static const RoxTypeInfo* TypeInfo() {
        static const RoxTypeInfo type = {sizeof(RoxIfc), kRoxInterface, D.name, D.package, &Init, &Marshal,
                                         nullptr, nullptr};
        return &type;
    }
    // Static start-up of the interface: its tables and its type.
    static void Register() {
        ROX_registerInterface(&D.key, ProxyTable(), &Dispatch);
        ROX_registerType(TypeInfo());
    }

    // Calls the method at position method of the declaration through the
    // reference's table.
    static int32_t Call(const RoxIfc& ifc, size_t method, void* const* values) {
        if (!ifc.object || !ifc.methodTable || method >= D.count) return 0;
        return reinterpret_cast<RoxDeclaredMethod>(ifc.methodTable[kRoxXInterfaceMethods + method])(ifc.object,
                                                                                                   values);
    }

private:
    template <size_t I>
    static int32_t ProxyEntry(void* context, void* const* values) {
        return RoxDeclaredProxyCall(D, I, context, values);
    }
    template <size_t I>
    static int32_t LocalEntry(void* object, void* const* values) {
        return RoxDeclaredLocalCall(D, I, object, values);
    }
    template <size_t... I>
    static RoxMethodTable MakeProxyTable(std::index_sequence<I...>) {
        static const RoxMethod table[] = {RoxXInterfaceProxyTable()[0], RoxXInterfaceProxyTable()[1],
                                          RoxXInterfaceProxyTable()[2],
                                          reinterpret_cast<RoxMethod>(&ProxyEntry<I>)...};
        return table;
    }
    template <size_t... I>
    static RoxMethodTable MakeLocalTable(std::index_sequence<I...>) {
        static const RoxMethod table[] = {RoxXInterfaceLocalTable()[0], RoxXInterfaceLocalTable()[1],
                                          RoxXInterfaceLocalTable()[2],
                                          reinterpret_cast<RoxMethod>(&LocalEntry<I>)...};
        return table;
    }
};
