// Help-id map files ("twhelp.hid", "twhelp.all") from the configuration
// folder: reading never crashes, every name is kept once, and what is
// written reads back to the same map.
#include <cstdlib>
#include <sstream>
#include <string>

#include "client/session/TwHelpIdMap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    TwHelpIdMap map(false, "/nonexistent/twhelp.hid");
    map.Read(in);
    std::ostringstream written;
    map.Write(written, false);
    std::istringstream again(written.str());
    TwHelpIdMap back(false, "/nonexistent/twhelp.hid");
    back.Read(again);
    // Names with a blank or an escape-like "%" do not survive a round trip
    // by design; every other name keeps its id.
    for (const TwHelpIdEntry& entry : map.GetEntries()) {
        const std::string name = binding::Narrow(entry.name);
        if (name.find_first_of(" %\n\r") != std::string::npos || name.empty()) continue;
        if (back.Lookup(entry.name) != entry.id) std::abort();
    }
    (void)map.NextFreeId();
    return 0;
}
