// A calendar shown in Tokyo time (+09:00 all year): the zone's record in the
// local server's time zones, the client's option and the view's zone.
#pragma once

#include <gtest/gtest.h>

#include "client/session/LocalDataView.h"
#include "client/session/TwClientSession.h"
#include "core/dataview/TwScheduleServer.h"
#include "core/dataview/TwStoredContainer.h"
#include "core/items/TwTimeZone.h"
#include "core/values/TwPropertyLists.h"
#include "platform/binding/ustring.h"
#include "tests/support/foreign_vcalendar.h"

namespace test_support {

// A zone of one offset all year in the local server's time zones; call with
// ASSERT_NO_FATAL_FAILURE.
inline void StoreFixedZone(const binding::UString& uid, const binding::UString& description, int32_t offset) {
    const tools::Ref<TwScheduleServer> server = TwClientSession::Get().GetLocalServer();
    ASSERT_TRUE(server);
    TwStoredContainer* zones = server->GetBaseContainer(binding::UString(TwScheduleServer::kTimeZonesName),
                                                        binding::UString());
    ASSERT_NE(zones, nullptr);
    if (zones->FindByUid(uid) != nullptr) return;
    TwTimeZone zone;
    zone.Uid = uid;
    zone.Description = description;
    TwTimeZoneInfo* period = zone.TimeZoneInfos.Append();
    period->StartDate = tools::DateTime(tools::Date(1900, 1, 1), tools::Time(0u, 0u));
    period->Offset = offset;
    TwPropertyValueList values;
    zone.GetPropertyValues(values);
    zones->ResolveValueHandles(values);
    ASSERT_NE(zones->InsertObject(values), nullptr);
}

// Call with ASSERT_NO_FATAL_FAILURE; view is a view of the local calendar.
inline void ShowInTokyoTime(LocalDataView& view) {
    const binding::UString uid = binding::Wide(kTokyoZoneUid);
    ASSERT_NO_FATAL_FAILURE(StoreFixedZone(uid, binding::UString(u"Asia/Tokyo (JST)"), 9 * 3600));
    TwClientSession::Get().GetOptions().TimeZoneUid = uid;
    view.setTimeZone(uid);
}

}  // namespace test_support
