#include "client/session/ReadViewTimeZone.h"

#include "client/session/LocalDataView.h"
#include "client/session/TwClientDataView.h"
#include "core/values/ItemPropertyNames.h"
#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwObjectClass.h"
#include "core/values/TwPropertyName.h"
#include "core/values/TwValueHolder.h"
#include "platform/binding/exceptions.h"
#include "platform/tools/ref.h"

namespace {

using binding::UString;

constexpr const char16_t* kTimeZonesPath = u"Rights.TimeZones";
constexpr uint16_t kEqual = 2;

}  // namespace

std::optional<TwTimeZone> ReadViewTimeZone(LocalDataView& view) {
    const UString uid = view.GetTimeZoneUid();
    if (uid.IsEmpty()) return std::nullopt;
    TwPropertyNameList names;
    GetTwTimeZoneClass()->GetPropertyNames(names);
    const binding::Reference<TwClientDataView> zones =
        tools::Make<TwClientDataView>(binding::Reference<XRemoteScheduleDataView>(&view), UString(kTimeZonesPath),
                                      UString(), GetTwTimeZoneClass(), names);
    TwValueHolder term;
    InsertUString(term, uid);
    zones->AddFilter(UString(item_names::kUid), kEqual, term);
    zones->Refresh(true);
    std::optional<TwTimeZone> out;
    if (const auto* found = zones->GetItemCount() > 0 ? dynamic_cast<const TwTimeZone*>(zones->GetItem(0)) : nullptr) {
        out.emplace();
        out->AssignMembers(*found);
    }
    try {
        zones->Close();
    } catch (const binding::Exception&) {
        // A synchronous view holds no query to release.
    }
    return out;
}
