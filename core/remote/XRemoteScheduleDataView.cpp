// The stub of the data view: argument anys from a peer are checked before
// they reach the view (a missing or mistyped argument is an
// IllegalArgumentException naming its position); results the view fills
// through an out list travel back as the call's result.
#include "core/remote/XRemoteScheduleDataView.h"

#include "core/remote/TwScheduleRoxTypes.h"
#include "core/remote/XRemoteScheduleDataViewProxy.h"
#include "platform/binding/any.h"
#include "platform/binding/exceptions.h"
#include "platform/binding/immortal.h"
#include "platform/binding/interface_id.h"
#include "platform/binding/invoker.h"
#include "platform/binding/property_set.h"
#include "platform/objmodel/date_time_types.h"
#include "platform/objmodel/stub_arguments.h"

#include <utility>

namespace {

using binding::Any;
using binding::Reference;
using binding::Sequence;
using binding::UString;

constexpr const char* kDataViewIdText = "{E2281880-33D6-11D1-A000-BEAA90559D24}";

// The element type is tested first because the elements are read as anys. The position is that of
// the missing argument: asking for position 2 of a two-argument call throws with 2. The returned
// reference points into the caller's sequence.
const Any& Argument(const Sequence& arguments, size_t position) {
    if (arguments.ElementType() != binding::AnyType() || position >= arguments.Length()) {
        throw binding::IllegalArgumentException(u"stub: argument missing", static_cast<int16_t>(position));
    }
    return arguments.Element<Any>(position);
}

// Being noreturn, it lets the callers go on after the test as if the value were good; QueryOf
// dereferences its pointer on that ground.
[[noreturn]] void Mistyped(size_t position) {
    throw binding::IllegalArgumentException(u"stub: argument of another type", static_cast<int16_t>(position));
}

UString Text(const Sequence& arguments, size_t position) { return objmodel::detail::StringArgument(arguments, position); }

tools::DateTime Moment(const Sequence& arguments, size_t position) {
    tools::DateTime out;
    if (!objmodel::FromAny(Argument(arguments, position), out)) Mistyped(position);
    return out;
}

// The caller names the list type, which selects the matching ListFromAny. The list is a value of
// its own, so it lives through the view's call as a temporary.
template <class L>
L List(const Sequence& arguments, size_t position) {
    L out;
    if (!ListFromAny(Argument(arguments, position), out)) Mistyped(position);
    return out;
}

// The query the argument holds, not a copy: the arguments outlive the call.
const TwPropertySetQuery& QueryOf(const Sequence& arguments, size_t position) {
    // The pointer is null when the any holds another type. Otherwise it points into the any, so
    // the reference must not be kept beyond the arguments.
    const auto* query = Argument(arguments, position).ValueAs<TwPropertySetQuery>(GetTwPropertySetQueryRoxType());
    if (query == nullptr) Mistyped(position);
    return *query;
}

// Name/value pairs of the options.
Sequence Pairs(const Sequence& arguments, size_t position) {
    Sequence out(binding::PropertyValueType());
    // Two tests are needed: the any must hold a sequence, and its elements must be property values
    // and not some other type.
    if (!Argument(arguments, position).GetSequence(out) || out.ElementType() != binding::PropertyValueType()) {
        Mistyped(position);
    }
    return out;
}

// The stub: method numbers as the interface declares them.
class DataViewType final : public binding::InterfaceTypeDescription {
public:
    DataViewType() : InterfaceTypeDescription(u"kelvarn.schedule.XRemoteScheduleDataView", GetRikXRemoteScheduleDataView()) {}

    void InvokeMethod(Any& result, binding::XInterface* target, uint32_t method, const Sequence& args) const override {
        result.Clear();
        // The range test comes before the target is resolved. A new method needs a higher
        // kMethodCount as well as its own case, or it never gets past this line.
        if (method >= XRemoteScheduleDataView::kMethodCount) return;
        auto& view = objmodel::detail::StubTarget<XRemoteScheduleDataView>(target, u"XRemoteScheduleDataView");
        Invoke(view, result, method, args);
    }

    // Static, so that InvokeXRemoteScheduleDataView can use it with a view it already has. Both
    // callers clear result beforehand, which is why the cases without a return value leave it
    // alone. What the view throws passes through.
    static void Invoke(XRemoteScheduleDataView& view, Any& result, uint32_t method, const Sequence& args) {
        switch (method) {
            // C++ leaves the order in which arguments are evaluated open, so when two of them are
            // bad, either position may be the one reported. This holds for the other cases too.
            case 0: view.login(Text(args, 0), Text(args, 1)); return;
            case 1: view.loginByUid(Text(args, 0), Text(args, 1)); return;
            case 2: {
                // reflectType appends, so the list must start empty for the result to hold this
                // call's descriptions alone.
                TwPropertyInfxList out;
                view.reflectType(Text(args, 0), Text(args, 1), out);
                ListToAny(result, out);
                return;
            }
            case 3: view.setTimeZone(Text(args, 0)); return;
            case 4: result = objmodel::ToAny(view.convertFromTimeZone(Text(args, 0), Moment(args, 1))); return;
            case 5: result = objmodel::ToAny(view.convertToTimeZone(Text(args, 0), Moment(args, 1))); return;
            case 6: result.SetBool(view.lockObject(Text(args, 0), Text(args, 1), Text(args, 2))); return;
            case 7: view.unlockObject(Text(args, 0), Text(args, 1), Text(args, 2)); return;
            case 8: result.SetBool(view.lockContainer(Text(args, 0), Text(args, 1))); return;
            case 9: view.unlockContainer(Text(args, 0), Text(args, 1)); return;
            case 10: result.SetUInt16(view.getAccessMode(Text(args, 0), Text(args, 1))); return;
            // The changes are decoded in full before the view is called, so a mistyped list
            // changes nothing.
            case 11: view.updateContainer(Text(args, 0), Text(args, 1), List<TwPropertySetUpdateList>(args, 2)); return;
            case 12:
                view.createFromTemplate(Text(args, 0), Text(args, 1), Text(args, 2), Text(args, 3), Text(args, 4),
                                        List<TwPropertyValueList>(args, 5));
                return;
            case 13: {
                Reference<XQueryListener> listener;
                // The listener is the fifth argument but is resolved first. An object without the
                // listener interface gives an empty reference and no exception, so the view must
                // cope with a query that has no listener.
                QueryXQueryListener(listener, objmodel::detail::InterfaceArgument(args, 4).get());
                // A refused query's -1 travels back as an ordinary handle; the peer has to test
                // for it.
                result.SetInt32(view.createQuery(Text(args, 0), Text(args, 1), QueryOf(args, 2),
                                                 List<TwPropertyNameList>(args, 3), listener));
                return;
            }
            case 14: view.coreReleaseQuery(objmodel::detail::Int32Argument(args, 0)); return;
            case 15: {
                TwPropertySetUpdateList out;
                view.query(out, Text(args, 0), Text(args, 1), QueryOf(args, 2), List<TwPropertyNameList>(args, 3));
                // The list is handed over by move, as it can hold a whole query result and is not
                // used afterwards.
                ListToAny(result, std::move(out));
                return;
            }
            case 16: view.removeRecurrency(Text(args, 0), Text(args, 1), Text(args, 2), Text(args, 3)); return;
            case 17: {
                const Reference<XRemoteScheduleDataView> copy = view.clone();
                // The any is given the data view's own type together with the plain interface
                // pointer, so the receiver learns which interface it holds. The view may answer
                // with an empty reference, which goes into the any the same way.
                result.SetInterface(Reference<binding::XInterface>(copy.get()), GetXRemoteScheduleDataViewRoxType());
                return;
            }
            case 18: result.SetSequence(view.getOptions()); return;
            // Takes the same property-value records that getOptions answers, so a peer can read
            // the options, change some and send the sequence back.
            case 19: view.setOptions(Pairs(args, 0)); return;
            default: return;
        }
    }
};

}  // namespace

binding::InterfaceKey GetRikXRemoteScheduleDataView() {
    // Initialised on the first call, which may come from the type description's constructor or
    // from a query, whichever is earlier.
    static const binding::InterfaceKey key = binding::KeyOf(*binding::InterfaceId::Parse(kDataViewIdText));
    return key;
}

// Does what the stub's InvokeMethod does for a caller that already has the typed view, so no
// target is resolved here. Numbers from 20 up return with a void result.
void InvokeXRemoteScheduleDataView(XRemoteScheduleDataView& view, binding::Any& result, uint32_t method,
                                   const binding::Sequence& arguments) {
    result.Clear();
    if (method < XRemoteScheduleDataView::kMethodCount) DataViewType::Invoke(view, result, method, arguments);
}

const binding::TypeDescription* GetXRemoteScheduleDataViewRoxType() {
    static binding::detail::Immortal<const DataViewType> type;
    return type.get();
}

void QueryXRemoteScheduleDataView(binding::Reference<XRemoteScheduleDataView>& out, binding::XInterface* object) {
    // The old reference is dropped before object is asked, so out must not be the only thing
    // keeping object alive.
    out.Clear();
    out = binding::QueryInterfaceAs<XRemoteScheduleDataView>(object, GetRikXRemoteScheduleDataView());
}
