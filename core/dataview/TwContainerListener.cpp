#include "core/dataview/TwContainerListener.h"

// Out of line so the interface's vtable lives in one library.
TwContainerListener::~TwContainerListener() = default;
