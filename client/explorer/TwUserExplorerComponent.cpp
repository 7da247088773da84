#include "client/explorer/TwUserExplorerComponent.h"

#include "platform/binding/immortal.h"

const binding::ClassRecord* TwUserExplorerComponent::GetStaticClassInfo() {
    static binding::detail::Immortal<const binding::ClassRecord> record(binding::ClassRecord{
        binding::UString(u"TwUserExplorerComponent"), TwExplorerNode::StaticClassRecord(), {}, [] {
            return binding::Reference<binding::XInterface>(
                static_cast<desktop::XExplorerCommands*>(new TwUserExplorerComponent()));
        }});
    return record.get();
}
