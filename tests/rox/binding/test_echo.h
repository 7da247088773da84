// A binding interface for the remote tests, used by both processes:
// XTestEcho with echo (a string), mirror (a struct), reverse (a sequence),
// callBack (calls echo on the reference it is handed) and fail (raises
// IllegalArgumentException with the text). Its proxy is made by hand on the
// generic invoker, as typed proxies are.
#pragma once

#include "platform/binding/any.h"
#include "platform/binding/exceptions.h"
#include "platform/binding/interface_id.h"
#include "platform/binding/invoker.h"
#include "platform/binding/record_type.h"
#include "rox/binding/remote_invoker.h"
#include "platform/binding/remote_object.h"
#include "platform/binding/sequence.h"
#include "platform/binding/type_description.h"

#include <algorithm>
#include <array>
#include <atomic>

namespace testecho {

using namespace binding;

struct TestPair {
    UString name;
    int32_t number = 0;
};

// Built on the first call and kept until the process ends, so every caller in a process gets the
// same pointer. The 2 in the type and in the array has to match the number of Member entries.
inline const TypeDescription* TestPairType() {
    static const RecordTypeDescription<TestPair, 2> type(
        u"kelvarn.test.TestPair", std::array<MemberAccess<TestPair>, 2>{Member<&TestPair::name>(), Member<&TestPair::number>()});
    return &type;
}

// Between proxy and stub the methods are known by the positions 0 to 4, in this order. The numbers
// are written by hand in InvokeMethod's switch and in TestEchoProxy's calls, so both have to
// change together.
class XTestEcho : public virtual XInterface {
public:
    virtual UString echo(const UString& text) = 0;
    virtual TestPair mirror(const TestPair& pair) = 0;
    virtual Sequence reverse(const Sequence& numbers) = 0;
    virtual UString callBack(const Reference<XTestEcho>& other, const UString& text) = 0;
    virtual void fail(const UString& text) = 0;
};

constexpr InterfaceId kEchoId = {0x7E57E001, 0x0001, 0x0002, {1, 2, 3, 4, 5, 6, 7, 8}};

const TypeDescription* TestEchoType();

// An empty reference, or an object that is no XTestEcho, gives an empty result, which callers have
// to check before use.
inline Reference<XTestEcho> AsEcho(const Reference<XInterface>& object) {
    return Reference<XTestEcho>(dynamic_cast<XTestEcho*>(object.get()));
}

class EchoInterfaceType : public InterfaceTypeDescription {
public:
    EchoInterfaceType() : InterfaceTypeDescription(u"kelvarn.test.XTestEcho", kEchoId) {}

    // The stub: argument anys in, result any out.
    void InvokeMethod(Any& result, XInterface* target, uint32_t method, const Sequence& args) const override {
        // A target of another type is not reported: the call returns with a cleared result, as it
        // does for an unknown method number.
        auto* echo = dynamic_cast<XTestEcho*>(target);
        result.Clear();
        if (!echo) return;
        // args has to hold anys, as many as the method reads: two for method 3, one for each other
        // method.
        auto arg = [&](size_t i) -> const Any& { return args.Element<Any>(i); };
        switch (method) {
            case 0: {
                UString text;
                arg(0).GetString(text);
                result.SetString(echo->echo(text));
                return;
            }
            case 1: {
                TestPair pair;
                arg(0).Get(TestPairType(), &pair);
                const TestPair mirrored = echo->mirror(pair);
                result.Set(TestPairType(), &mirrored);
                return;
            }
            case 2: {
                Sequence numbers(Int32Type());
                arg(0).GetSequence(numbers);
                result.SetSequence(echo->reverse(numbers));
                return;
            }
            case 3: {
                Reference<XInterface> other;
                arg(0).GetInterface(other);
                UString text;
                arg(1).GetString(text);
                // The argument arrives as a plain XInterface and is narrowed here. If that fails,
                // callBack receives an empty reference, which TestEcho answers with an exception.
                result.SetString(echo->callBack(AsEcho(other), text));
                return;
            }
            case 4: {
                UString text;
                arg(0).GetString(text);
                echo->fail(text);
                return;
            }
            default:
                return;
        }
    }
};

inline const TypeDescription* TestEchoType() {
    static const EchoInterfaceType type;
    return &type;
}

// The local implementation.
class TestEcho : public RemoteObject, public XTestEcho {
public:
    bool queryInterface(InterfaceKey key, Reference<XInterface>& out) override {
        if (key == TestEchoType()->Key()) {
            out.Set(static_cast<XTestEcho*>(this));
            return true;
        }
        return RemoteObject::queryInterface(key, out);
    }
    UString echo(const UString& text) override {
        // Only echo counts, and the counter is atomic, so a test may read it while another thread
        // is calling.
        ++calls;
        return text;
    }
    // For example {"ab", 7} comes back as {"abab", -7}, so each member shows that it went through
    // the call.
    TestPair mirror(const TestPair& pair) override { return TestPair{pair.name + pair.name, -pair.number}; }
    Sequence reverse(const Sequence& numbers) override {
        Sequence reversed(numbers);
        // The copy is reversed in place, {1, 2, 3} becoming {3, 2, 1}. The cast holds only for a
        // sequence of int32_t elements.
        int32_t* first = static_cast<int32_t*>(reversed.MutableData());
        std::reverse(first, first + reversed.Length());
        return reversed;
    }
    UString callBack(const Reference<XTestEcho>& other, const UString& text) override {
        // The check has to come before the call through other. With a TestEcho on the other side,
        // "hi" returns as "hi!", the mark showing that the answer passed through here.
        if (!other) throw RbSystemException(u"no call-back");
        return other->echo(text) + UString(u"!");
    }
    void fail(const UString& text) override { throw IllegalArgumentException(text, 3); }

    std::atomic<int> calls{0};
};

// The typed proxy on the generic invoker.
class TestEchoProxy : public RemoteObject, public XTestEcho {
public:
    explicit TestEchoProxy(Reference<XInvoker> invoker) : invoker_(std::move(invoker)) {}

    bool queryInterface(InterfaceKey key, Reference<XInterface>& out) override {
        if (key == TestEchoType()->Key()) {
            out.Set(static_cast<XTestEcho*>(this));
            return true;
        }
        return RemoteObject::queryInterface(key, out);
    }
    UString echo(const UString& text) override {
        // One any per parameter, in the order in which InvokeMethod reads them; the other methods
        // pack their arguments the same way.
        Sequence args(AnyType(), 1);
        args.Element<Any>(0).SetString(text);
        UString out;
        Call(0, args).GetString(out);
        return out;
    }
    TestPair mirror(const TestPair& pair) override {
        Sequence args(AnyType(), 1);
        args.Element<Any>(0).Set(TestPairType(), &pair);
        TestPair out;
        Call(1, args).Get(TestPairType(), &out);
        return out;
    }
    Sequence reverse(const Sequence& numbers) override {
        Sequence args(AnyType(), 1);
        args.Element<Any>(0).SetSequence(numbers);
        Sequence out(Int32Type());
        Call(2, args).GetSequence(out);
        return out;
    }
    UString callBack(const Reference<XTestEcho>& other, const UString& text) override {
        Sequence args(AnyType(), 2);
        // The interface type goes into the any along with the reference, since the reference
        // itself is only typed as XInterface.
        args.Element<Any>(0).SetInterface(Reference<XInterface>(other.get()), TestEchoType());
        args.Element<Any>(1).SetString(text);
        UString out;
        Call(3, args).GetString(out);
        return out;
    }
    void fail(const UString& text) override {
        Sequence args(AnyType(), 1);
        args.Element<Any>(0).SetString(text);
        Call(4, args);
    }

private:
    // Each XTestEcho method of the proxy ends up here, and position has to be the case number of
    // the same method in InvokeMethod.
    Any Call(uint32_t position, const Sequence& args) {
        return RemoteInvoker::Invoke(*invoker_, TestEchoType(), position, args);
    }

    const Reference<XInvoker> invoker_;
};

class TestEchoProxyFactory : public ProxyFactory {
public:
    // The new proxy is handed straight to a Reference, so no raw pointer to it is left over; the
    // second parameter is not used.
    Reference<XInterface> CreateProxy(const Reference<XInvoker>& invoker, const Any&) const override {
        return Reference<XInterface>(static_cast<XTestEcho*>(new TestEchoProxy(invoker)));
    }
};

// Both processes register the types and the proxy factory first.
inline void RegisterTestEcho() {
    // Registration is given the address of the factory, so the factory has to outlive this call,
    // which a static does.
    static const TestEchoProxyFactory factory;
    RegisterType(TestPairType());
    RegisterType(TestEchoType());
    RegisterProxyFactory(TestEchoType()->Key(), &factory);
}

}  // namespace testecho
