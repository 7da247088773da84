/*
 * Gives peers numbered access to the schedule manager's environments, calendar servers and
 * commands. Each interface has a stub type that checks the target, clears the result and forwards
 * the call. The two access stubs answer with a name lookup, while the command stub takes arguments
 * and leaves its result void. Keys are made on first use and feed the stub constructors, and the
 * type getters register each stub once, first called during load.
 */
#include "platform/objmodel/schedule_manager.h"

#include "platform/binding/immortal.h"
#include "platform/objmodel/stub_arguments.h"

namespace objmodel {

namespace {

using detail::KeyOfText;
using detail::Registered;

using binding::Any;
using binding::Sequence;
using binding::XInterface;


// Follows the pattern of the shared argument helpers for an argument that is itself a sequence.
// Arguments must be a sequence of anys: with one element, position 1 is refused as missing, and
// the exception carries that position.
Sequence SequenceArgument(const Sequence& arguments, size_t position) {
    const auto argumentPosition = static_cast<int16_t>(position);
    if (arguments.ElementType() != binding::AnyType() || position >= arguments.Length())
        throw binding::IllegalArgumentException(u"stub: argument missing", argumentPosition);
    Sequence value;
    // The any at this position must itself hold a sequence; an any of another kind is refused
    // here, not passed on as an empty list.
    if (!arguments.Element<Any>(position).GetSequence(value))
        throw binding::IllegalArgumentException(u"stub: argument is not a sequence", argumentPosition);
    return value;
}

// Operation 0 is the interface's single method; another number leaves the result void, and
// arguments are ignored.
class EnvironmentAccessType final : public binding::InterfaceTypeDescription {
public:
    EnvironmentAccessType()
        : InterfaceTypeDescription(u"kelvarn.one.schedule.XEnvironmentAccess", EnvironmentAccessKey()) {}
    void InvokeMethod(Any& result, XInterface* target, uint32_t method, const Sequence&) const override {
        XEnvironmentAccess& access = detail::StubTarget<XEnvironmentAccess>(target, u"XEnvironmentAccess");
        result.Clear();
        // The temporary reference from getEnvironments lives until the statement ends, so its raw
        // pointer stays usable while the XInterface reference is built from it. XNameLookupType
        // tells the receiver which interface the any offers.
        if (method == 0) result.SetInterface(binding::Reference<XInterface>(access.getEnvironments().get()),
                                             XNameLookupType());
    }
};

class CalendarServerAccessType final : public binding::InterfaceTypeDescription {
public:
    CalendarServerAccessType()
        : InterfaceTypeDescription(u"kelvarn.one.schedule.XCalendarServerAccess", CalendarServerAccessKey()) {}
    void InvokeMethod(Any& result, XInterface* target, uint32_t method, const Sequence&) const override {
        XCalendarServerAccess& access = detail::StubTarget<XCalendarServerAccess>(target, u"XCalendarServerAccess");
        result.Clear();
        if (method == 0) result.SetInterface(binding::Reference<XInterface>(access.getCalendarServers().get()),
                                             XNameLookupType());
    }
};

class ScheduleCommandsType final : public binding::InterfaceTypeDescription {
public:
    ScheduleCommandsType()
        : InterfaceTypeDescription(u"kelvarn.one.schedule.XScheduleCommands", ScheduleCommandsKey()) {}
    // Numbers follow the order of the virtual functions in XScheduleCommands: 0 execute, 1
    // beginCommands, 2 endCommands.
    void InvokeMethod(Any& result, XInterface* target, uint32_t method, const Sequence& arguments) const override {
        XScheduleCommands& commands = detail::StubTarget<XScheduleCommands>(target, u"XScheduleCommands");
        result.Clear();
        if (method == 0) {
            // Both arguments are unpacked before execute is entered, so a bad one throws with no
            // command started. When both are bad, C++ does not fix which one is reported.
            commands.execute(detail::StringArgument(arguments, 0), SequenceArgument(arguments, 1));
        } else if (method == 1) {
            commands.beginCommands();
        } else if (method == 2) {
            commands.endCommands();
        }
    }
};

}  // namespace

// Made on first use, so the key is ready when the stub's constructor asks for it during load.
binding::InterfaceKey EnvironmentAccessKey() {
    static const binding::InterfaceKey key = KeyOfText("{E2291C60-33D6-11D1-A000-BEAA90559D24}");
    return key;
}

binding::InterfaceKey CalendarServerAccessKey() {
    static const binding::InterfaceKey key = KeyOfText("{E2291C61-33D6-11D1-A000-BEAA90559D24}");
    return key;
}

binding::InterfaceKey ScheduleCommandsKey() {
    static const binding::InterfaceKey key = KeyOfText("{E2291C62-33D6-11D1-A000-BEAA90559D24}");
    return key;
}

const binding::TypeDescription* XEnvironmentAccessType() {
    static binding::detail::Immortal<const EnvironmentAccessType> type;
    // The overload from stub_arguments.h takes the Immortal holder itself, registers the object
    // inside and returns its address.
    static const binding::TypeDescription* registered = Registered(type);
    return registered;
}

const binding::TypeDescription* XCalendarServerAccessType() {
    static binding::detail::Immortal<const CalendarServerAccessType> type;
    static const binding::TypeDescription* registered = Registered(type);
    return registered;
}

const binding::TypeDescription* XScheduleCommandsType() {
    static binding::detail::Immortal<const ScheduleCommandsType> type;
    static const binding::TypeDescription* registered = Registered(type);
    return registered;
}

namespace {
// Anys from peers name their type; it must be known before the first arrives.
[[maybe_unused]] const bool kRegisteredAtLoad =
    XEnvironmentAccessType() != nullptr && XCalendarServerAccessType() != nullptr && XScheduleCommandsType() != nullptr;
}  // namespace

}  // namespace objmodel
