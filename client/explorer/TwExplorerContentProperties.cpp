/*
 * Maps the members of an explorer node's content to property names and value types, and gives the
 * sorting list its element type. The class getter runs the two explorer value type getters before
 * it asks for the descriptor, whose table refers to both.
 */
#include "client/explorer/TwExplorerContentProperties.h"

#include <array>

#include "client/explorer/TwExplorerValueType.h"
#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwSequenceType.h"

namespace {

// Table rows take a plain function that returns a type, so this one wraps the sequence built over
// the SortingInfo element type.
TwNamedObject* SortingSequence() { return GetSequenceType(GetSortingInfoType()); }

}  // namespace

TwExplorerContentProperties::TwExplorerContentProperties() : Sorting(GetSortingInfoType()) {}

TwStructTable<TwExplorerContentProperties> TwExplorerContentProperties::Properties() {
    using P = TwExplorerContentProperties;
    // The row order differs from the member order in the struct: IsFolder is declared first, yet
    // HasFolder leads here. Members can move in the struct without harm, but moving a row changes
    // the handles.
    static constexpr std::array kProperties{
        TwStructMember<&P::HasFolder>(u"HasFolder", &GetBoolType),
        TwStructMember<&P::IsFolder>(u"IsFolder", &GetBoolType),
        TwStructMember<&P::MaskColor>(u"MaskColor", &GetInt32Type),
        TwStructMember<&P::OwnURL>(u"OwnURL", &GetUStringType),
        TwStructMember<&P::Rename>(u"Rename", &GetUStringType),
        TwStructMember<&P::Sorting>(u"Sorting", &SortingSequence),
        TwStructMember<&P::TargetFrames>(u"TargetFrames", &GetUStringType),
        TwStructMember<&P::Title>(u"Title", &GetUStringType),
        TwStructMember<&P::ContentType>(u"ContentType", &GetContentTypeType),
        TwStructMember<&P::NewChild>(u"NewChild", &GetUStringType),
        TwStructMember<&P::DeleteMe>(u"DeleteMe", &GetUStringType),
        TwStructMember<&P::MessageId>(u"MessageId", &GetUStringType),
        TwStructMember<&P::ViewDescription>(u"ViewDescription", &GetUStringType),
    };
    return kProperties;
}

TwObjectClass* GetTwExplorerContentPropertiesClass() {
    GetContentTypeType();
    GetSortingInfoType();
    return TwExplorerContentProperties::Class();
}
