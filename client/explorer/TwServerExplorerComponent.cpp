#include "client/explorer/TwServerExplorerComponent.h"

#include "platform/binding/immortal.h"

const binding::ClassRecord* TwServerExplorerComponent::GetStaticClassInfo() {
    static binding::detail::Immortal<const binding::ClassRecord> record(binding::ClassRecord{
        binding::UString(u"TwServerExplorerComponent"), TwExplorerNode::StaticClassRecord(), {}, [] {
            return binding::Reference<binding::XInterface>(
                static_cast<desktop::XExplorerCommands*>(new TwServerExplorerComponent()));
        }});
    return record.get();
}
