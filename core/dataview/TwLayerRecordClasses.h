// The record classes the query layers deliver (busy days, reminders, busy
// ranges). Each is made and registered while the library loads, so a peer
// that names one finds it before any layer has run.
#pragma once

#include <span>

#include "core/values/TwObjectClass.h"

std::span<TwObjectClass* (*const)()> GetTwLayerRecordClassGetters();
