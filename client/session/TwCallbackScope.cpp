/*
 * Counts the open scopes per thread, so nested ones close correctly.
 */
#include "client/session/TwCallbackScope.h"

namespace {

thread_local int gDepth = 0;

}  // namespace

TwCallbackScope::TwCallbackScope() { ++gDepth; }

TwCallbackScope::~TwCallbackScope() { --gDepth; }

bool TwCallbackScope::IsOpen() { return gDepth > 0; }
