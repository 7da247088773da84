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
