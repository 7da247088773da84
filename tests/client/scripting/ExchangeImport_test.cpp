// The exchange's import tests, run through the library's schedule manager,
// service and cursor on the fixture's server reached over rox.
#include "exchange_service.h"

// The data files lie beside the exchange tests.
#undef TW_TEST_DATA_DIR
#define TW_TEST_DATA_DIR scripting_test::ExchangeDataDir()
#define EXCHANGE_TEST_SERVICE scripting_test::ScriptingExchangeService
#include "tests/client/scripting/rox_exchange_test.h"
#define EXCHANGE_TEST_FIXTURE rox_exchange_test::RoxExchangeTest
#include "tests/core/vcal/TwVCalendarImport_test.cpp"
