// The schedule manager opening the exchange fixture's server over rox, as
// the client reaches a server: an import through it stores what the
// configured login may store, each server on a connection of its own.
#include "client/scripting/TwManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/vcal/TwVCalendar.h"
#include "platform/binding/exceptions.h"
#include "tests/client/scripting/exchange_service.h"
// The fixture's own services are the client's, as in the other exchange tests.
#define EXCHANGE_TEST_SERVICE scripting_test::ScriptingExchangeService
#include "tests/client/scripting/rox_exchange_test.h"

namespace {

using binding::Reference;
using binding::UString;

class TwManagerExchangeTest : public rox_exchange_test::RoxExchangeTest {
protected:
    // Imports text into alice's events through the environment on server.
    void Import(const std::string& text, const char16_t* server, bool refused = false) {
        TwVCalendar calendar;
        ASSERT_TRUE(calendar.ParseMemory(text.data(), static_cast<uint32_t>(text.size())));
        const Reference<binding::XPropertyAccessor> environment = Environment(server, u"a");
        ASSERT_TRUE(environment);
        Reference<objmodel::XCursor> cursor;
        TwVCalendar::CreateItemCursor(cursor, *environment, true, true, true);
        ASSERT_TRUE(cursor);
        // The refusal of a write reaches the importer.
        EXPECT_EQ(Refused([&] { calendar.ImportEvents(cursor); }), refused);
        exchangetest::WaitForServer(*viewA_);
    }
    static bool Refused(const std::function<void()>& run) {
        try {
            run();
        } catch (const binding::AccessDeniedException&) {
            return true;
        }
        return false;
    }
    static std::string Event(const char* uid, const char* summary) {
        return std::string("BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:") + uid + "\r\nSUMMARY:" + summary +
               "\r\nDTSTART:19990301T103000Z\r\nDTEND:19990301T113000Z\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    }
};

TEST_F(TwManagerExchangeTest, AnImportStoresWhatTheServersLoginMay) {
    Import(Event("n1", "New"), kAliceServer);
    ASSERT_EQ(CountStored(u"a"), 1u);
    // Bob only reads alice's calendar: his import stores nothing.
    Import(Event("n2", "Other"), kBobServer, true);
    EXPECT_EQ(CountStored(u"a"), 1u);
    EXPECT_EQ(TwClientSession::Get().GetServerConnections().size(), 2u);
}

}  // namespace
