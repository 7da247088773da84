#include "core/dataview/TwCleanupRequest.h"

#include <utility>

#include "core/dataview/TwRequestFlags.h"
#include "core/dataview/TwScheduleServer.h"

TwCleanupRequest::TwCleanupRequest(tools::Ref<TwScheduleServer> server)
    : TwServerRequest(u"Cleanup", std::move(server), TwRequestFlags::Exclusive | TwRequestFlags::Owned) {}

TwCleanupRequest::~TwCleanupRequest() = default;

void TwCleanupRequest::Work() { GetServer()->Cleanup(); }
