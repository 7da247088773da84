// A served object for the runtime's tests. Its stub serves acquire and
// release (on the context the request addresses) and add, method 4, which
// sums two longs or, when told to, raises an exception instead. It counts
// the acquires and releases of its reference and the calls that reach it,
// from any thread: the served side releases its references on its own.
#pragma once

#include "platform/osl/interlocked.h"
#include "rox/RoxContextTable.h"
#include "rox/Rik.h"
#include "rox/RoxIfc.h"
#include "rox/RoxInterfaceTable.h"
#include "rox/RoxParamDesc.h"
#include "rox/RoxRequest.h"

#include <atomic>
#include <cstdint>
#include <functional>

struct RoxCalculator {
    static constexpr uint16_t kAdd = 4;
    // The key under which Register offers the proxy table and the stub.
    static constexpr Rik kKey = {0x5A1C0001, 0x0001, 0x0002, {9, 8, 7, 6, 5, 4, 3, 2}};

    static void Register() { ROX_registerInterface(&kKey, kProxyTable, Dispatch); }

    std::atomic<int> acquires{0};
    std::atomic<int> releases{0};
    std::atomic<int> calls{0};
    // Called in place of the sum when set; it sets the pending exception.
    std::function<void()> raise;

    RoxIfc Ifc() { return RoxIfc{this, kLocalTable}; }

    static int32_t QueryInterface(void*) { return 0; }
    static int32_t Acquire(void* object) { return ++static_cast<RoxCalculator*>(object)->acquires; }
    static int32_t Release(void* object) { return ++static_cast<RoxCalculator*>(object)->releases; }

    // Proxies count their holders in their context.
    static int32_t ProxyQueryInterface(void*) { return 0; }
    static int32_t ProxyAcquire(void* context) {
        return osl::InterlockedIncrement(static_cast<RoxContext*>(context)->referenceCount);
    }
    static int32_t ProxyRelease(void* context) {
        return osl::InterlockedDecrement(static_cast<RoxContext*>(context)->referenceCount);
    }

    static int Dispatch(RoxIfc* object, uint16_t methodIndex, RoxRequest* request) {
        auto* calculator = static_cast<RoxCalculator*>(object->object);
        switch (methodIndex) {
            case 2:
                RoxContextTable::Get().RemoteAcquire(*request);
                return 1;
            case 3:
                RoxContextTable::Get().RemoteRelease(*request);
                return 1;
            case kAdd: {
                int32_t a = 0, b = 0, sum = 0;
                void* values[] = {&a, &b, &sum};
                // Arguments that do not read never reach the object; the
                // runtime answers with the failure.
                if (!ROX_unmarshal(request, values, kAddStub, 3)) return 1;
                ++calculator->calls;
                if (calculator->raise) {
                    calculator->raise();
                } else {
                    sum = a + b;
                }
                ROX_marshal(request, values, kAddStub, 3);
                ROX_executeRequest(request);
                return 1;
            }
            default:
                return 0;
        }
    }

    // The dispatch of another stub for the same object.
    static int OtherDispatch(RoxIfc* object, uint16_t methodIndex, RoxRequest* request) {
        return Dispatch(object, methodIndex, request);
    }

    static constexpr RoxParamDesc kAddCall[] = {{kRoxLong, 1, nullptr}, {kRoxLong, 1, nullptr}, {kRoxLong, 2, nullptr}};
    static constexpr RoxParamDesc kAddStub[] = {{kRoxLong, 2, nullptr}, {kRoxLong, 2, nullptr}, {kRoxLong, 1, nullptr}};

    static inline const RoxMethod kLocalTable[] = {
        reinterpret_cast<RoxMethod>(&QueryInterface),
        reinterpret_cast<RoxMethod>(&Acquire),
        reinterpret_cast<RoxMethod>(&Release),
    };
    static inline const RoxMethod kProxyTable[] = {
        reinterpret_cast<RoxMethod>(&ProxyQueryInterface),
        reinterpret_cast<RoxMethod>(&ProxyAcquire),
        reinterpret_cast<RoxMethod>(&ProxyRelease),
    };
};
