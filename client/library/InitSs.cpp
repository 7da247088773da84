/*
 * Repeated calls skip the start but run the node registration again.
 */
#include "client/library/InitSs.h"

#include "client/explorer/RegisterExplorerNodes.h"
#include "client/library/InitClientLibrary.h"

void InitSs() {
    InitClientLibrary();
    RegisterExplorerNodes();
}
