/*
 * Gives the explorer's content interfaces their keys and its records their type descriptions,
 * builds command events and registers content factories. Keys and descriptions are made on first
 * use and kept. The member tables feed the record descriptions, and asking for one of those types
 * is also what registers it with the binding layer.
 */
#include "platform/gui/desktop/explorer_content.h"

#include "platform/binding/immortal.h"
#include "platform/binding/record_type.h"
#include "platform/binding/service_manager.h"

#include <array>

namespace desktop {

namespace {

binding::InterfaceKey KeyOfText(std::string_view text) {
    return binding::KeyOf(*binding::InterfaceId::Parse(text));
}

using binding::Member;
using binding::MemberAccess;

// The array's size appears again as the count in ContentTypeType, so adding a member means
// changing both. The same holds for the two tables below.
constexpr std::array<MemberAccess<ContentType>, 2> kContentTypeMembers{Member<&ContentType::Type>(),
                                                                       Member<&ContentType::Subtype>()};

constexpr std::array<MemberAccess<SortingInfo>, 2> kSortingInfoMembers{Member<&SortingInfo::PropertyName>(),
                                                                       Member<&SortingInfo::Ascending>()};

constexpr std::array<MemberAccess<ExplorerMenuEntry>, 6> kMenuEntryMembers{
    Member<&ExplorerMenuEntry::Text>(), Member<&ExplorerMenuEntry::Command>(),
    Member<&ExplorerMenuEntry::HelpUrl>(), Member<&ExplorerMenuEntry::Id>(),
    Member<&ExplorerMenuEntry::Flags>(), Member<&ExplorerMenuEntry::Position>()};

// Returns its argument so that registration can be the initialiser of a static and thus run once
// per type.
template <class T>
const binding::TypeDescription* Registered(const T* type) {
    binding::RegisterType(type);
    return type;
}

}  // namespace

ExplorerCommandEvent MakeCommandEvent(binding::XInterface* source, const binding::UString& command,
                                      const binding::Any& argument) {
    ExplorerCommandEvent event;
    // The event holds the source through a Reference, not as the bare pointer passed in.
    event.Source = binding::Reference<binding::XInterface>(source);
    event.Command = command;
    event.Argument = argument;
    return event;
}

binding::InterfaceKey ExplorerContentKey() {
    static const binding::InterfaceKey key = KeyOfText("{8B2D4E10-6A31-11D2-B3C5-0060B0E4D310}");
    return key;
}

binding::InterfaceKey ExplorerCommandsKey() {
    static const binding::InterfaceKey key = KeyOfText("{8B2D4E11-6A31-11D2-B3C5-0060B0E4D310}");
    return key;
}

binding::InterfaceKey ExplorerCommandEnvironmentKey() {
    static const binding::InterfaceKey key = KeyOfText("{8B2D4E12-6A31-11D2-B3C5-0060B0E4D310}");
    return key;
}

const binding::TypeDescription* ContentTypeType() {
    static binding::detail::Immortal<const binding::RecordTypeDescription<ContentType, 2>> type(
        u"kelvarn.one.explorer.ContentType", kContentTypeMembers);
    // Needs the description above, so the order of the two statics matters. Both are initialised
    // once, even when threads make the first call together, and each later call returns the same
    // pointer.
    static const binding::TypeDescription* registered = Registered(type.get());
    return registered;
}

const binding::TypeDescription* SortingInfoType() {
    static binding::detail::Immortal<const binding::RecordTypeDescription<SortingInfo, 2>> type(
        u"kelvarn.one.explorer.SortingInfo", kSortingInfoMembers);
    static const binding::TypeDescription* registered = Registered(type.get());
    return registered;
}

const binding::TypeDescription* ExplorerMenuEntryType() {
    static binding::detail::Immortal<const binding::RecordTypeDescription<ExplorerMenuEntry, 6>> type(
        u"kelvarn.one.explorer.MenuEntry", kMenuEntryMembers);
    static const binding::TypeDescription* registered = Registered(type.get());
    return registered;
}

// A popup menu is a sequence of menu entries. Going through ExplorerMenuEntryType makes sure the
// entry type is registered before its sequence type is asked for.
const binding::TypeDescription* PopupMenuType() {
    return ExplorerMenuEntryType()->SequenceType();
}

// Returns false for a null function or when the service manager refuses the name.
bool RegisterContentFactory(const binding::UString& serviceName, const binding::ClassRecord* (*classRecord)()) {
    if (classRecord == nullptr) return false;
    return binding::ServiceManager::Instance().Register(serviceName, [classRecord]() {
        // The record is fetched at each creation, not at registration, so it need not be available
        // yet when the factory is registered. A null record gives an empty reference instead of an
        // object.
        const binding::ClassRecord* record = classRecord();
        return record ? record->Create() : binding::Reference<binding::XInterface>();
    });
}

}  // namespace desktop
