/*
 * Turns calls that arrive as a method number and a sequence of anys into virtual calls on the
 * cursor's side interfaces. Each type getter builds one stub under the key of its interface;
 * except for the listener's, which refuses, the stub's lambda picks the method by number, unpacks
 * the arguments by position and puts an answer, if there is one, into the result. Unpacking
 * happens while the call is being formed, so a bad argument throws before the target is entered.
 * The numbers follow the declaration order in the header, so the two have to change together. A
 * constant at the end calls the six getters at load.
 */
#include "platform/objmodel/cursor_parts.h"

#include "platform/binding/immortal.h"
#include "platform/objmodel/stub_arguments.h"

#include <string_view>

namespace objmodel {

namespace {

using binding::Any;
using binding::Sequence;
using binding::XInterface;

using detail::KeyOfText;
using detail::Registered;
using detail::StubType;

// The element type is tested before the slot is read as an Any, so a sequence of plain strings is
// refused however long it is. Positions count from 0: with one argument, position 0 is read and
// position 1 throws, carrying the position that failed.
Any ArgumentAny(const Sequence& arguments, size_t position) {
    if (arguments.ElementType() != binding::AnyType() || position >= arguments.Length())
        throw binding::IllegalArgumentException(u"stub: argument missing", static_cast<int16_t>(position));
    return arguments.Element<Any>(position);
}

// Takes an unsigned 16-bit value as it is and a signed 32-bit one when it fits, for peers that
// send their integers wide. 65535 passes either way; 65536 and -1 throw.
uint16_t UInt16Argument(const Sequence& arguments, size_t position) {
    const Any value = ArgumentAny(arguments, position);
    uint16_t out = 0;
    int32_t wide = 0;
    if (value.GetUInt16(out)) return out;
    // The range is tested before the cast, which would otherwise wrap 65536 to 0 and -1 to 65535
    // and ask for a different index than the peer named.
    if (value.GetInt32(wide) && wide >= 0 && wide <= 0xFFFF) return static_cast<uint16_t>(wide);
    throw binding::IllegalArgumentException(u"stub: argument is not a short", static_cast<int16_t>(position));
}

// An absent argument already throws in ArgumentAny, so the throw here means that the argument is
// there but holds something other than a sequence.
Sequence SequenceArgument(const Sequence& arguments, size_t position) {
    Sequence out;
    if (!ArgumentAny(arguments, position).GetSequence(out))
        throw binding::IllegalArgumentException(u"stub: argument is not a sequence", static_cast<int16_t>(position));
    return out;
}

}  // namespace

// A static inside the function is set on first use, so the key is ready even when another file's
// initialiser asks for it before this file's own statics have run. The key functions below rely on
// the same.
binding::InterfaceKey ItemChangeListenerKey() {
    static const binding::InterfaceKey key = KeyOfText("{E2291C38-33D6-11D1-A000-BEAA90559D24}");
    return key;
}

binding::InterfaceKey ItemChangeBroadcasterKey() {
    static const binding::InterfaceKey key = KeyOfText("{E2291C39-33D6-11D1-A000-BEAA90559D24}");
    return key;
}

binding::InterfaceKey ItemBookmarksKey() {
    static const binding::InterfaceKey key = KeyOfText("{E2291C3A-33D6-11D1-A000-BEAA90559D24}");
    return key;
}

binding::InterfaceKey GroupRowAccessKey() {
    static const binding::InterfaceKey key = KeyOfText("{E2291C3B-33D6-11D1-A000-BEAA90559D24}");
    return key;
}

binding::InterfaceKey ItemDisplayTextKey() {
    static const binding::InterfaceKey key = KeyOfText("{E2291C3C-33D6-11D1-A000-BEAA90559D24}");
    return key;
}

binding::InterfaceKey PropertyDefaultsKey() {
    static const binding::InterfaceKey key = KeyOfText("{E2291C3D-33D6-11D1-A000-BEAA90559D24}");
    return key;
}

// The type is registered like the others, so its name and key are known, but the lambda throws
// whatever the method number. A quiet return would let the peer believe that the event was
// delivered.
const binding::TypeDescription* XItemChangeListenerType() {
    static binding::detail::Immortal<const StubType<XItemChangeListener>> type(
        u"kelvarn.one.schedule.XItemChangeListener", ItemChangeListenerKey(), u"XItemChangeListener",
        [](Any&, XItemChangeListener&, uint32_t, const Sequence&) {
            throw binding::RbSystemException(binding::UString(u"stub: item-change events stay in the process"));
        });
    // The initialiser runs once even when several threads make the first call together, so later
    // calls only return the stored pointer.
    static const binding::TypeDescription* registered = Registered(type);
    return registered;
}

// Neither method has an answer, so the result parameter is unnamed and left as it came. A number
// other than 0 or 1 matches no test and does nothing.
const binding::TypeDescription* XItemChangeBroadcasterType() {
    static binding::detail::Immortal<const StubType<XItemChangeBroadcaster>> type(
        u"kelvarn.one.schedule.XItemChangeBroadcaster", ItemChangeBroadcasterKey(), u"XItemChangeBroadcaster",
        [](Any&, XItemChangeBroadcaster& target, uint32_t method, const Sequence& arguments) {
            if (method == 0) target.addItemChangeListener(detail::InterfaceArgument(arguments, 0));
            if (method == 1) target.removeItemChangeListener(detail::InterfaceArgument(arguments, 0));
        });
    static const binding::TypeDescription* registered = Registered(type);
    return registered;
}

// The bookmark goes to the target as a whole any, without a type test here: a number in it makes
// moveToBookmark answer false, while a missing argument throws.
const binding::TypeDescription* XItemBookmarksType() {
    static binding::detail::Immortal<const StubType<XItemBookmarks>> type(
        u"kelvarn.one.schedule.XItemBookmarks", ItemBookmarksKey(), u"XItemBookmarks",
        [](Any& result, XItemBookmarks& target, uint32_t method, const Sequence& arguments) {
            if (method == 0) result = target.getBookmark();
            if (method == 1) result.SetBool(target.moveToBookmark(ArgumentAny(arguments, 0)));
        });
    static const binding::TypeDescription* registered = Registered(type);
    return registered;
}

// For example, method 1 with the 32-bit argument 2 becomes getGroupValueText(2), and its text is
// stored as a string any. Method 2 with the same argument stores the value any unchanged, whatever
// type it has.
const binding::TypeDescription* XGroupRowAccessType() {
    static binding::detail::Immortal<const StubType<XGroupRowAccess>> type(
        u"kelvarn.one.schedule.XGroupRowAccess", GroupRowAccessKey(), u"XGroupRowAccess",
        [](Any& result, XGroupRowAccess& target, uint32_t method, const Sequence& arguments) {
            if (method == 0) result.SetUInt16(target.getGroupLevel());
            if (method == 1) result.SetString(target.getGroupValueText(UInt16Argument(arguments, 0)));
            if (method == 2) result = target.getGroupValue(UInt16Argument(arguments, 0));
        });
    static const binding::TypeDescription* registered = Registered(type);
    return registered;
}

const binding::TypeDescription* XItemDisplayTextType() {
    static binding::detail::Immortal<const StubType<XItemDisplayText>> type(
        u"kelvarn.one.schedule.XItemDisplayText", ItemDisplayTextKey(), u"XItemDisplayText",
        [](Any& result, XItemDisplayText& target, uint32_t method, const Sequence& arguments) {
            if (method == 0) result.SetString(target.getDisplayText(detail::StringArgument(arguments, 0)));
        });
    static const binding::TypeDescription* registered = Registered(type);
    return registered;
}

const binding::TypeDescription* XPropertyDefaultsType() {
    static binding::detail::Immortal<const StubType<XPropertyDefaults>> type(
        u"kelvarn.one.schedule.XPropertyDefaults", PropertyDefaultsKey(), u"XPropertyDefaults",
        [](Any& result, XPropertyDefaults& target, uint32_t method, const Sequence& arguments) {
            switch (method) {
            case 0: return result.SetInt32(target.getDefaultState(detail::StringArgument(arguments, 0)));
            case 1: return result.SetSequence(target.getDefaultStates(SequenceArgument(arguments, 0)));
            case 2: return target.setToDefault(detail::StringArgument(arguments, 0));
            // The lambda's return type is deduced, so its returns must all be void. An assignment
            // normally yields a reference, which is why it stands apart from its return.
            case 3: result = target.getDefaultValue(detail::StringArgument(arguments, 0)); return;
            // C++ leaves open which of the two arguments is unpacked first, so when both are bad
            // either exception may be the one thrown.
            case 4: return target.setPropertiesToDefault(SequenceArgument(arguments, 0), ArgumentAny(arguments, 1));
            case 5: return target.getPropertyDefaults(SequenceArgument(arguments, 0), ArgumentAny(arguments, 1));
            default: return;
            }
        });
    static const binding::TypeDescription* registered = Registered(type);
    return registered;
}

namespace {
// Anys from peers name their type; it must be known before the first arrives.
[[maybe_unused]] const bool kRegisteredAtLoad =
    XItemChangeListenerType() != nullptr && XItemChangeBroadcasterType() != nullptr &&
    XItemBookmarksType() != nullptr && XGroupRowAccessType() != nullptr && XItemDisplayTextType() != nullptr &&
    XPropertyDefaultsType() != nullptr;
}  // namespace

}  // namespace objmodel
