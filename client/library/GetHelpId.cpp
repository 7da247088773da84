/*
 * Widens the desktop's narrow name before asking the session's map for its id.
 */
#include "client/library/GetHelpId.h"

#include "client/session/TwClientSession.h"
#include "client/session/TwHelpIdMap.h"

uint16_t GetHelpId(std::string_view name) {
    if (name.empty()) return 0;
    return TwClientSession::Get().GetHelpIdMap().Lookup(binding::Wide(name));
}
