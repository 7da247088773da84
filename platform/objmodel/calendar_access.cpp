/*
 * Gives each calendar interface its key and a type description whose stub turns a numbered call
 * with a sequence of arguments into a call on the C++ interface. A stub reads its arguments by
 * position, calls the target and puts what comes back into the result together with its interface
 * type. Keys and types are built on first use inside their functions, so they can be asked for in
 * any order, even while other statics are being initialised. The constant at the end asks for
 * every type once at load; a new type must be added there too, or it stays unregistered until
 * something first asks for it.
 */
#include "platform/objmodel/calendar_access.h"

#include "platform/binding/immortal.h"
#include "platform/binding/sequence.h"
#include "platform/objmodel/stub_arguments.h"

#include <string_view>

namespace objmodel {

namespace {

using binding::Any;
using binding::Reference;
using binding::Sequence;
using binding::XInterface;

using detail::KeyOfText;
using detail::Registered;
using detail::StubType;

// The reference is narrowed to XInterface, which loses T, so the type is passed along to tell the
// receiver which interface the result was declared as.
template <class T>
void SetInterface(Any& result, const Reference<T>& value, const binding::TypeDescription* type) {
    result.SetInterface(Reference<XInterface>(value.get()), type);
}

}  // namespace

// The key is computed on the first call and kept. A plain global could still be unset when a type
// function asks for it during load. The ids from here to ItemCopyKey differ only in the end of
// their first group, 30 to 37, and no two interfaces may share one.
binding::InterfaceKey ServiceTimeZoneKey() {
    static const binding::InterfaceKey key = KeyOfText("{E2291C30-33D6-11D1-A000-BEAA90559D24}");
    return key;
}

binding::InterfaceKey CalendarAccessFactoryKey() {
    static const binding::InterfaceKey key = KeyOfText("{E2291C31-33D6-11D1-A000-BEAA90559D24}");
    return key;
}

binding::InterfaceKey CursorDescriptorFactoryKey() {
    static const binding::InterfaceKey key = KeyOfText("{E2291C32-33D6-11D1-A000-BEAA90559D24}");
    return key;
}

binding::InterfaceKey ServiceCloneKey() {
    static const binding::InterfaceKey key = KeyOfText("{E2291C33-33D6-11D1-A000-BEAA90559D24}");
    return key;
}

binding::InterfaceKey ServiceAccessKey() {
    static const binding::InterfaceKey key = KeyOfText("{E2291C34-33D6-11D1-A000-BEAA90559D24}");
    return key;
}

binding::InterfaceKey CursorPositionKey() {
    static const binding::InterfaceKey key = KeyOfText("{E2291C35-33D6-11D1-A000-BEAA90559D24}");
    return key;
}

binding::InterfaceKey CursorOwnerKey() {
    static const binding::InterfaceKey key = KeyOfText("{E2291C36-33D6-11D1-A000-BEAA90559D24}");
    return key;
}

binding::InterfaceKey ItemCopyKey() {
    static const binding::InterfaceKey key = KeyOfText("{E2291C37-33D6-11D1-A000-BEAA90559D24}");
    return key;
}

// Not of the family above: an interface of our own.
binding::InterfaceKey RowBatchKey() {
    static const binding::InterfaceKey key = KeyOfText("{7B3D41A0-5C2E-4E8B-9F14-2D6A0C9E3B71}");
    return key;
}

// The pattern of all the type functions here: one static holds the description, a second keeps
// what Registered returned, so registration runs once and later calls return the same pointer.
const binding::TypeDescription* XServiceTimeZoneType() {
    static binding::detail::Immortal<const StubType<XServiceTimeZone>> type(
        u"kelvarn.one.schedule.XServiceTimeZone", ServiceTimeZoneKey(), u"XServiceTimeZone",
        [](Any&, XServiceTimeZone& target, uint32_t method, const Sequence& arguments) {
            // Method numbers follow the order of declaration in the interface, so reordering the
            // methods there means renumbering here. The call returns nothing, and any other number
            // is ignored.
            if (method == 0) target.setTimeZone(detail::StringArgument(arguments, 0));
        });
    static const binding::TypeDescription* registered = Registered(type);
    return registered;
}

const binding::TypeDescription* XCalendarAccessFactoryType() {
    static binding::detail::Immortal<const StubType<XCalendarAccessFactory>> type(
        u"kelvarn.one.schedule.XCalendarAccessFactory", CalendarAccessFactoryKey(), u"XCalendarAccessFactory",
        [](Any& result, XCalendarAccessFactory& target, uint32_t method, const Sequence& arguments) {
            if (method != 0) return;
            // The argument arrives as a plain interface and is asked for its property access here.
            // Whether it really is a cursor descriptor is left to openCalendar to judge.
            const auto descriptor = binding::QueryInterfaceAs<binding::XPropertyAccessor>(
                detail::InterfaceArgument(arguments, 0).get(), binding::keys::kXPropertyAccessor);
            // Both arguments are read before openCalendar is entered, so a missing mode is refused
            // before any cursor is opened. The mode's value is passed on unchecked.
            SetInterface(result, target.openCalendar(descriptor, detail::Int32Argument(arguments, 1)), XCursorType());
        });
    static const binding::TypeDescription* registered = Registered(type);
    return registered;
}

const binding::TypeDescription* XCursorDescriptorFactoryType() {
    static binding::detail::Immortal<const StubType<XCursorDescriptorFactory>> type(
        u"kelvarn.one.schedule.XCursorDescriptorFactory", CursorDescriptorFactoryKey(), u"XCursorDescriptorFactory",
        [](Any& result, XCursorDescriptorFactory& target, uint32_t method, const Sequence&) {
            // The result is typed as a property set, not as a descriptor; openCalendar takes it
            // back in that same form.
            if (method == 0) SetInterface(result, target.createCursorDescriptor(), binding::XPropertyAccessorType());
        });
    static const binding::TypeDescription* registered = Registered(type);
    return registered;
}

const binding::TypeDescription* XServiceCloneType() {
    static binding::detail::Immortal<const StubType<XServiceClone>> type(
        u"kelvarn.one.schedule.XServiceClone", ServiceCloneKey(), u"XServiceClone",
        [](Any& result, XServiceClone& target, uint32_t method, const Sequence&) {
            // Asking for XServiceCloneType inside its own stub does not recurse into the
            // initialisation, because the stub body runs only when a method is called, after the
            // statics are set.
            if (method == 0) SetInterface(result, target.clone(), XServiceCloneType());
        });
    static const binding::TypeDescription* registered = Registered(type);
    return registered;
}

const binding::TypeDescription* XServiceAccessType() {
    static binding::detail::Immortal<const StubType<XServiceAccess>> type(
        u"kelvarn.one.schedule.XServiceAccess", ServiceAccessKey(), u"XServiceAccess",
        [](Any& result, XServiceAccess& target, uint32_t method, const Sequence& arguments) {
            if (method == 0) {
                // The strings are taken by position as url, login and password. An empty service
                // is handed back as an ordinary result, not as an exception.
                SetInterface(result,
                             target.openServiceByUrl(detail::StringArgument(arguments, 0),
                                                     detail::StringArgument(arguments, 1),
                                                     detail::StringArgument(arguments, 2)),
                             XServiceTimeZoneType());
            } else if (method == 1) {
                const auto calendar = binding::QueryInterfaceAs<binding::XPropertyAccessor>(
                    detail::InterfaceArgument(arguments, 0).get(), binding::keys::kXPropertyAccessor);
                // Both ways of opening type the service as XServiceTimeZone; its other interfaces
                // are reached by asking the object for their own keys.
                SetInterface(result, target.openService(calendar), XServiceTimeZoneType());
            }
        });
    static const binding::TypeDescription* registered = Registered(type);
    return registered;
}

const binding::TypeDescription* XCursorPositionType() {
    static binding::detail::Immortal<const StubType<XCursorPosition>> type(
        u"kelvarn.one.schedule.XCursorPosition", CursorPositionKey(), u"XCursorPosition",
        [](Any& result, XCursorPosition& target, uint32_t method, const Sequence& arguments) {
            if (method == 0) result.SetInt32(target.getPosition());
            // False does not mean that the cursor stayed put: with 5 rows, a move to 7 gives
            // false, and getPosition then answers 7, after the last row.
            if (method == 1) result.SetBool(target.moveToPosition(detail::Int32Argument(arguments, 0)));
        });
    static const binding::TypeDescription* registered = Registered(type);
    return registered;
}

const binding::TypeDescription* XCursorOwnerType() {
    static binding::detail::Immortal<const StubType<XCursorOwner>> type(
        u"kelvarn.one.schedule.XCursorOwner", CursorOwnerKey(), u"XCursorOwner",
        [](Any& result, XCursorOwner& target, uint32_t method, const Sequence&) {
            // The owner is already a plain XInterface, so no narrower type is named; the caller
            // asks it for the interface it needs.
            if (method == 0) result.SetInterface(target.getOwner());
        });
    static const binding::TypeDescription* registered = Registered(type);
    return registered;
}

const binding::TypeDescription* XItemCopyType() {
    static binding::detail::Immortal<const StubType<XItemCopy>> type(
        u"kelvarn.one.schedule.XItemCopy", ItemCopyKey(), u"XItemCopy",
        [](Any&, XItemCopy& target, uint32_t method, const Sequence& arguments) {
            // The other cursor is passed on as a plain interface, since only the target can tell
            // whether it is of its own kind.
            if (method == 0) target.copyCurrentFrom(detail::InterfaceArgument(arguments, 0));
        });
    static const binding::TypeDescription* registered = Registered(type);
    return registered;
}

const binding::TypeDescription* XRowBatchType() {
    static binding::detail::Immortal<const StubType<XRowBatch>> type(
        u"kelvarn.one.schedule.XRowBatch", RowBatchKey(), u"XRowBatch",
        [](Any& result, XRowBatch& target, uint32_t method, const Sequence&) {
            // The calls belong in this order: begin, updateRow for each new row, then send; the
            // single sends only follow a send that raised a refusal. A raised exception leaves the
            // stub before a count is set. If 3 rows are refused as a batch and the server then
            // takes 2 of them singly, the last call gives 2.
            if (method == 0) target.beginRowBatch();
            if (method == 1) result.SetInt32(target.sendRowBatch());
            if (method == 2) result.SetInt32(target.sendRefusedRowsSingly());
        });
    static const binding::TypeDescription* registered = Registered(type);
    return registered;
}

namespace {
// Anys from peers name their type; it must be known before the first arrives.
[[maybe_unused]] const bool kRegisteredAtLoad =
    XServiceTimeZoneType() != nullptr && XCalendarAccessFactoryType() != nullptr &&
    XCursorDescriptorFactoryType() != nullptr && XServiceCloneType() != nullptr && XServiceAccessType() != nullptr &&
    XCursorPositionType() != nullptr && XCursorOwnerType() != nullptr && XItemCopyType() != nullptr &&
    XRowBatchType() != nullptr;
}  // namespace

}  // namespace objmodel
