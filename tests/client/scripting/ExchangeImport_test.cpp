// The exchange's import tests, run over the client's service and cursor.
#include "exchange_service.h"

// The data files lie beside the exchange tests.
#undef TW_TEST_DATA_DIR
#define TW_TEST_DATA_DIR scripting_test::ExchangeDataDir()
#define EXCHANGE_TEST_SERVICE scripting_test::ScriptingExchangeService
#include "tests/core/vcal/TwVCalendarImport_test.cpp"
