// The desktop's entry for the explorer: starts the library once and
// registers the explorer's node factories. Reports nothing. GUI thread.
#pragma once

void InitSs();
