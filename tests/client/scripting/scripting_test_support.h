// The scripting tests' server: the client exchange fixture, with events of
// alice's written through a view.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/dataview/TwDataView.h"
#include "core/items/TwEvent.h"
#include "core/items/TwTask.h"
#include "core/remote/TwScheduleUrl.h"
#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwLibraryServices.h"
#include "core/values/TwPropertyLists.h"
#include "platform/gui/application.h"
#include "platform/gui/test_hooks.h"
#include "tests/client/session/client_exchange_test.h"
#include "tests/core/vcal/exchange_test_support.h"

namespace scripting_test {

using binding::Reference;
using binding::UString;

using client_exchange_test::RecordingView;

class ScriptingTest : public client_exchange_test::ClientExchangeTest {
protected:
    // An event of alice's calendar written through a view of alice's (hers
    // by default).
    void AddEvent(const char16_t* uid, const char16_t* title, TwDataView* through = nullptr, int day = 1) {
        TwEvent event;
        event.Uid = UString(uid);
        event.Title = UString(title);
        event.TimeZoneUid = UString(u"UTC");
        event.StartDate = tools::DateTime(tools::Date(2026, 3, static_cast<uint16_t>(day)), tools::Time(10, 0));
        event.EndDate = tools::DateTime(tools::Date(2026, 3, static_cast<uint16_t>(day)), tools::Time(11, 0));
        // Alice's own item: she may change all of it.
        UString owner;
        MakeScheduleUrl(owner, server_->GetHostName(), server_->GetPort(), UString(u"alice"), UString());
        event.Owner.ResourceUid.Set(owner);
        Insert(through != nullptr ? *through : *viewA_, u"a", event);
    }
};

}  // namespace scripting_test
