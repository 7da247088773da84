#include "rox/RoxLastError.h"

namespace {

thread_local int lastError = 0;

}  // namespace

int RoxLastError::Get() { return lastError; }
void RoxLastError::Set(int code) { lastError = code; }
