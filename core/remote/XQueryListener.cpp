/*
 * Receives the calls of a query listener and describes its interface. The stub takes a method
 * number and one any, decodes the any to the type that method expects, and calls updateQuery or
 * disposing on the target. XQueryListenerProxy is the sending side: its requests carry this type
 * description and the same method numbers, so both sides must change together.
 */
#include "core/remote/XQueryListener.h"

#include "core/remote/TwScheduleRoxTypes.h"
#include "core/remote/XQueryListenerProxy.h"
#include "platform/binding/any.h"
#include "platform/binding/exceptions.h"
#include "platform/binding/immortal.h"
#include "platform/binding/interface_id.h"
#include "platform/binding/invoker.h"
#include "platform/binding/sequence.h"

namespace {

constexpr const char* kQueryListenerIdText = "{E2281883-33D6-11D1-A000-BEAA90559D24}";

// The stub. A peer's changes that are not a change list are dropped: the
// call is one-way, nobody could hear the complaint.
class QueryListenerType final : public binding::InterfaceTypeDescription {
public:
    QueryListenerType() : InterfaceTypeDescription(u"kelvarn.schedule.XQueryListener", GetRikXQueryListener()) {}

    void InvokeMethod(binding::Any& result, binding::XInterface* target, uint32_t method,
                      const binding::Sequence& args) const override {
        result.Clear();
        auto* listener = dynamic_cast<XQueryListener*>(target);
        // Exactly one argument is expected, as the proxy's Request builds it. Any other shape, or
        // a target that is no listener, is dropped without an exception.
        if (listener == nullptr || args.ElementType() != binding::AnyType() || args.Length() != 1) return;
        const binding::Any& argument = args.Element<binding::Any>(0);
        switch (method) {
            case XQueryListener::kUpdateQuery: {
                TwPropertySetUpdateList changes;
                // The result stays void either way, so a sender waiting for its answer cannot tell
                // a dropped list from a delivered one.
                if (ListFromAny(argument, changes)) listener->updateQuery(changes);
                return;
            }
            case XQueryListener::kDisposing: {
                binding::EventObject event;
                if (argument.Get(binding::EventObjectType(), &event)) listener->disposing(event);
                return;
            }
            default:
                return;
        }
    }
};

}  // namespace

binding::InterfaceKey GetRikXQueryListener() {
    // The proxy's queryInterface compares against this key, so it must be the one used to register
    // and to ask.
    static const binding::InterfaceKey key = binding::KeyOf(*binding::InterfaceId::Parse(kQueryListenerIdText));
    return key;
}

const binding::TypeDescription* GetXQueryListenerRoxType() {
    static binding::detail::Immortal<const QueryListenerType> type;
    return type.get();
}

void QueryXQueryListener(binding::Reference<XQueryListener>& out, binding::XInterface* object) {
    out.Clear();
    out = binding::QueryInterfaceAs<XQueryListener>(object, GetRikXQueryListener());
}
