/*
 * Turns each data view method into a numbered call on the peer. A method packs its texts with
 * Arguments, fills the remaining places through Slot, and sends the sequence with Call, which adds
 * the interface's type description. Methods with a result then unpack the returned any and throw
 * through Unexpected when it holds another type. Factory builds such a proxy around an invoker.
 * Both sides depend on the same method numbers and argument positions, so neither can be changed
 * here alone.
 */
#include "core/remote/XRemoteScheduleDataViewProxy.h"

#include <initializer_list>

#include "core/remote/TwScheduleRoxTypes.h"
#include "platform/binding/exceptions.h"
#include "platform/binding/property_set.h"
#include "rox/binding/remote_invoker.h"
#include "platform/objmodel/date_time_types.h"

namespace {

using binding::Any;
using binding::Sequence;
using binding::UString;

// The method numbers of the interface.
enum Method : uint32_t {
    // The numbers follow from the order: kLogin is 0, kGetAccessMode 10 and kSetOptions 19. Moving
    // or inserting an entry renumbers the ones after it, and the peer would then run a different
    // method.
    kLogin,
    kLoginByUid,
    kReflectType,
    kSetTimeZone,
    kConvertFromTimeZone,
    kConvertToTimeZone,
    kLockObject,
    kUnlockObject,
    kLockContainer,
    kUnlockContainer,
    kGetAccessMode,
    kUpdateContainer,
    kCreateFromTemplate,
    kCreateQuery,
    kCoreReleaseQuery,
    kQuery,
    kRemoveRecurrency,
    kClone,
    kGetOptions,
    kSetOptions,
};
// Catches an entry added or dropped on one side only. Two entries swapped keep the count at 20 and
// pass unnoticed.
static_assert(kSetOptions + 1 == XRemoteScheduleDataView::kMethodCount);

// Argument anys: the texts first, then room for count more.
Sequence Arguments(std::initializer_list<const UString*> texts, size_t more = 0) {
    // The length is fixed here, so more must count each argument that is not a text. createQuery
    // passes 2 texts and 3 more: the texts take places 0 and 1, and the caller fills 2 to 4.
    Sequence out(binding::AnyType(), texts.size() + more);
    size_t i = 0;
    for (const UString* text : texts) out.Element<Any>(i++).SetString(*text);
    return out;
}

// Gives the element itself, so assigning to it changes the argument sequence. The position must
// lie below the length that Arguments was asked for.
Any& Slot(Sequence& arguments, size_t position) { return arguments.Element<Any>(position); }

// An answer of the wrong type raises the same exception class as a broken connection, so callers
// need only one handler for a peer they cannot use.
[[noreturn]] void Unexpected() { throw binding::RbSystemException(u"the data view answered with another type"); }

class Factory final : public binding::ProxyFactory {
public:
    binding::Reference<binding::XInterface> CreateProxy(const binding::Reference<binding::XInvoker>& invoker,
                                                        const Any&) const override {
        // Without an invoker there is nothing to call through, and Call dereferences it untested,
        // so no proxy is made.
        if (!invoker) return {};
        // The proxy has two base classes; the cast makes the reference to XInterface go by way of
        // the data view one.
        return binding::Reference<binding::XInterface>(
            static_cast<XRemoteScheduleDataView*>(new XRemoteScheduleDataViewProxy(invoker)));
    }
};

}  // namespace

XRemoteScheduleDataViewProxy::XRemoteScheduleDataViewProxy(binding::Reference<binding::XInvoker> invoker)
    : invoker_(std::move(invoker)) {}

const binding::ProxyFactory& XRemoteScheduleDataViewProxy::GetFactory() {
    static const Factory factory;
    return factory;
}

bool XRemoteScheduleDataViewProxy::queryInterface(binding::InterfaceKey key,
                                                  binding::Reference<binding::XInterface>& out) {
    // Only the data view's own key is answered here; RemoteObject decides on the others.
    if (key == GetRikXRemoteScheduleDataView()) {
        out.Set(static_cast<XRemoteScheduleDataView*>(this));
        return true;
    }
    return RemoteObject::queryInterface(key, out);
}

// Nothing is caught here or in the methods above it, so what Invoke throws reaches the proxy's
// caller unchanged. Methods without a result drop the returned any.
Any XRemoteScheduleDataViewProxy::Call(uint32_t method, Sequence& arguments) {
    return binding::RemoteInvoker::Invoke(*invoker_, GetXRemoteScheduleDataViewRoxType(), method, arguments);
}

void XRemoteScheduleDataViewProxy::login(const UString& login, const UString& password) {
    Sequence args = Arguments({&login, &password});
    Call(kLogin, args);
}

void XRemoteScheduleDataViewProxy::loginByUid(const UString& uid, const UString& password) {
    Sequence args = Arguments({&uid, &password});
    Call(kLoginByUid, args);
}

void XRemoteScheduleDataViewProxy::reflectType(const UString& path, const UString& uid, TwPropertyInfxList& out) {
    Sequence args = Arguments({&path, &uid});
    if (!ListFromAny(Call(kReflectType, args), out)) Unexpected();
}

void XRemoteScheduleDataViewProxy::setTimeZone(const UString& timeZoneUid) {
    Sequence args = Arguments({&timeZoneUid});
    Call(kSetTimeZone, args);
}

tools::DateTime XRemoteScheduleDataViewProxy::convertFromTimeZone(const UString& timeZoneUid,
                                                                  const tools::DateTime& dateTime) {
    Sequence args = Arguments({&timeZoneUid}, 1);
    // The date is no text, so it goes into the extra place after the zone uid, position 1.
    Slot(args, 1) = objmodel::ToAny(dateTime);
    tools::DateTime out;
    if (!objmodel::FromAny(Call(kConvertFromTimeZone, args), out)) Unexpected();
    return out;
}

tools::DateTime XRemoteScheduleDataViewProxy::convertToTimeZone(const UString& timeZoneUid,
                                                                const tools::DateTime& dateTime) {
    Sequence args = Arguments({&timeZoneUid}, 1);
    Slot(args, 1) = objmodel::ToAny(dateTime);
    tools::DateTime out;
    if (!objmodel::FromAny(Call(kConvertToTimeZone, args), out)) Unexpected();
    return out;
}

bool XRemoteScheduleDataViewProxy::lockObject(const UString& path, const UString& uid, const UString& objectUid) {
    Sequence args = Arguments({&path, &uid, &objectUid});
    bool locked = false;
    // A false answer is a normal result meaning that the lock was not obtained; only an answer
    // that is no bool throws.
    if (!Call(kLockObject, args).GetBool(locked)) Unexpected();
    return locked;
}

void XRemoteScheduleDataViewProxy::unlockObject(const UString& path, const UString& uid, const UString& objectUid) {
    Sequence args = Arguments({&path, &uid, &objectUid});
    Call(kUnlockObject, args);
}

bool XRemoteScheduleDataViewProxy::lockContainer(const UString& path, const UString& uid) {
    Sequence args = Arguments({&path, &uid});
    bool locked = false;
    if (!Call(kLockContainer, args).GetBool(locked)) Unexpected();
    return locked;
}

void XRemoteScheduleDataViewProxy::unlockContainer(const UString& path, const UString& uid) {
    Sequence args = Arguments({&path, &uid});
    Call(kUnlockContainer, args);
}

uint16_t XRemoteScheduleDataViewProxy::getAccessMode(const UString& path, const UString& uid) {
    Sequence args = Arguments({&path, &uid});
    uint16_t mode = 0;
    if (!Call(kGetAccessMode, args).GetUInt16(mode)) Unexpected();
    return mode;
}

void XRemoteScheduleDataViewProxy::updateContainer(const UString& path, const UString& uid,
                                                   const TwPropertySetUpdateList& changes) {
    Sequence args = Arguments({&path, &uid}, 1);
    // The whole list travels as one argument at position 2, however many changes it holds.
    ListToAny(Slot(args, 2), changes);
    Call(kUpdateContainer, args);
}

void XRemoteScheduleDataViewProxy::createFromTemplate(const UString& targetPath, const UString& targetUid,
                                                      const UString& templatePath, const UString& templateUid,
                                                      const UString& templateObjectUid,
                                                      const TwPropertyValueList& values) {
    // Five texts fill positions 0 to 4, which leaves 5 for the values. Another text would shift
    // that position.
    Sequence args = Arguments({&targetPath, &targetUid, &templatePath, &templateUid, &templateObjectUid}, 1);
    ListToAny(Slot(args, 5), values);
    Call(kCreateFromTemplate, args);
}

int32_t XRemoteScheduleDataViewProxy::createQuery(const UString& path, const UString& uid,
                                                  const TwPropertySetQuery& query, const TwPropertyNameList& names,
                                                  const binding::Reference<XQueryListener>& listener) {
    Sequence args = Arguments({&path, &uid}, 3);
    // The struct goes in by address beside a separate type description, so the two must name the
    // same type.
    Slot(args, 2).Set(GetTwPropertySetQueryRoxType(), &query);
    ListToAny(Slot(args, 3), names);
    // The listener is passed as an interface under its own type, not as data.
    Slot(args, 4).SetInterface(binding::Reference<binding::XInterface>(listener.get()), GetXQueryListenerRoxType());
    int32_t handle = 0;
    // The proxy keeps no record of the handle, so dropping the proxy releases no query by itself;
    // the caller has to hold on to the number.
    if (!Call(kCreateQuery, args).GetInt32(handle)) Unexpected();
    return handle;
}

void XRemoteScheduleDataViewProxy::coreReleaseQuery(int32_t handle) {
    Sequence args = Arguments({}, 1);
    Slot(args, 0).SetInt32(handle);
    Call(kCoreReleaseQuery, args);
}

void XRemoteScheduleDataViewProxy::query(TwPropertySetUpdateList& out, const UString& path, const UString& uid,
                                         const TwPropertySetQuery& query, const TwPropertyNameList& names) {
    // Same first four arguments as createQuery but no listener: the matching entries come back in
    // the answer itself.
    Sequence args = Arguments({&path, &uid}, 2);
    Slot(args, 2).Set(GetTwPropertySetQueryRoxType(), &query);
    ListToAny(Slot(args, 3), names);
    if (!ListFromAny(Call(kQuery, args), out)) Unexpected();
}

void XRemoteScheduleDataViewProxy::removeRecurrency(const UString& path, const UString& uid,
                                                    const UString& occurrenceId, const UString& newUid) {
    Sequence args = Arguments({&path, &uid, &occurrenceId, &newUid});
    Call(kRemoveRecurrency, args);
}

binding::Reference<XRemoteScheduleDataView> XRemoteScheduleDataViewProxy::clone() {
    Sequence args = Arguments({});
    binding::Reference<binding::XInterface> copy;
    // Two steps: the answer has to be an interface, otherwise this throws; that interface is then
    // asked for the data view.
    if (!Call(kClone, args).GetInterface(copy)) Unexpected();
    binding::Reference<XRemoteScheduleDataView> out;
    QueryXRemoteScheduleDataView(out, copy.get());
    return out;
}

binding::Sequence XRemoteScheduleDataViewProxy::getOptions() {
    Sequence args = Arguments({});
    Sequence out(binding::PropertyValueType());
    // The type given to out above does not settle what arrives, so the element type is compared
    // once the sequence has been read. A sequence of other records counts as a wrong answer.
    if (!Call(kGetOptions, args).GetSequence(out) || out.ElementType() != binding::PropertyValueType()) Unexpected();
    return out;
}

void XRemoteScheduleDataViewProxy::setOptions(const binding::Sequence& options) {
    Sequence args = Arguments({}, 1);
    // The sequence is one argument and not spread over several, so an empty one still sends a
    // single argument.
    Slot(args, 0).SetSequence(options);
    Call(kSetOptions, args);
}
