#include "client/session/ReadViewTimeZone.h"

#include <string>
#include <utility>

#include "client/session/LocalDataView.h"
#include "client/session/TwClientDataView.h"
#include "core/values/ItemPropertyNames.h"
#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwObjectClass.h"
#include "core/values/TwPropertyName.h"
#include "core/values/TwValueHolder.h"
#include "platform/binding/exceptions.h"
#include "platform/tools/diagnostics.h"
#include "platform/tools/ref.h"

namespace {

using binding::UString;

constexpr const char16_t* kTimeZonesPath = u"Rights.TimeZones";
constexpr uint16_t kEqual = 2;

// The records of the server's time zones, the one of uid only when uid is
// given; at most limit of them.
std::vector<TwTimeZone> ReadZones(LocalDataView& view, const UString& uid, size_t limit) {
    TwPropertyNameList names;
    GetTwTimeZoneClass()->GetPropertyNames(names);
    const binding::Reference<TwClientDataView> zones =
        tools::Make<TwClientDataView>(binding::Reference<XRemoteScheduleDataView>(&view), UString(kTimeZonesPath),
                                      UString(), GetTwTimeZoneClass(), names);
    if (!uid.IsEmpty()) {
        TwValueHolder term;
        InsertUString(term, uid);
        zones->AddFilter(UString(item_names::kUid), kEqual, term);
    }
    zones->Refresh(true);
    std::vector<TwTimeZone> out;
    for (uint16_t i = 0; i < zones->GetItemCount() && out.size() < limit; ++i) {
        if (const auto* found = dynamic_cast<const TwTimeZone*>(zones->GetItem(i))) {
            out.emplace_back();
            out.back().AssignMembers(*found);
        }
    }
    try {
        zones->Close();
    } catch (const binding::Exception&) {
        // A synchronous view holds no query to release.
    }
    return out;
}

}  // namespace

std::optional<TwTimeZone> ReadViewTimeZone(LocalDataView& view) {
    const UString uid = view.GetTimeZoneUid();
    if (uid.IsEmpty()) return std::nullopt;
    std::vector<TwTimeZone> found = ReadZones(view, uid, 1);
    if (found.empty()) return std::nullopt;
    return std::move(found.front());
}

std::vector<TwTimeZone> ReadServerTimeZones(LocalDataView& view, size_t limit) {
    try {
        return ReadZones(view, UString(), limit);
    } catch (const binding::Exception& e) {
        // The zones only help to keep a file's series; without them its
        // import names what it cannot keep.
        tools::Diagnose(tools::DiagnosticLevel::kWarning, "ReadViewTimeZone",
                        std::string("the server's time zones could not be read: ") + e.what());
        return {};
    }
}
