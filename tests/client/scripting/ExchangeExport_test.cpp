// The exchange's export tests, run over the client's service and cursor; the
// cursors of an exchange come from the library's schedule manager on the
// fixture's server reached over rox.
#include "exchange_service.h"

// The data files lie beside the exchange tests.
#undef TW_TEST_DATA_DIR
#define TW_TEST_DATA_DIR scripting_test::ExchangeDataDir()
#define EXCHANGE_TEST_SERVICE scripting_test::ScriptingExchangeService
#include "tests/client/scripting/rox_exchange_test.h"
#define EXCHANGE_TEST_FIXTURE rox_exchange_test::RoxExchangeTest
#include "tests/core/vcal/TwVCalendarExport_test.cpp"

namespace {

// The client's cursor sorts: a container cursor delivers its rows by title.
TEST_F(ExportTest, ContainerCursorRowsComeByTitle) {
    for (const auto& [uid, title] : {std::pair{u"z1", u"Zeta"}, std::pair{u"a1", u"Alpha"}, std::pair{u"m1", u"Mid"}}) {
        TwEvent event = Review();
        event.Uid = UString(uid);
        event.Title = UString(title);
        Insert(*viewA_, u"a", event);
    }
    binding::Reference<objmodel::XCursor> cursor;
    TwVCalendar::CreateContainerCursor(cursor, static_cast<objmodel::XServiceTimeZone*>(serviceA_.get()),
                                       UString(u"Client.Rights.Events"), UString(u"a"), true, TwPropertyQueryList());
    ASSERT_TRUE(cursor && cursor->moveFirst());
    std::vector<std::string> titles;
    do {
        UString title;
        EXPECT_TRUE(cursor->getCurrentRow()->GetPropertyValue(u"Title").GetString(title));
        titles.push_back(binding::Narrow(title));
    } while (cursor->moveBy(1));
    EXPECT_EQ(titles, (std::vector<std::string>{"Alpha", "Mid", "Zeta"}));
}

}  // namespace
