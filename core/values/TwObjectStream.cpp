// The object stream form (header, stored values, protected values). Until
// the format is in place an object neither writes nor reads: the stream is
// failed, so no caller mistakes an empty write or an untouched object for
// success.
#include "core/values/TwObject.h"

#include "platform/tools/stream.h"

void TwObject::Write(tools::Stream& stream) const { stream.SetError(tools::StreamError::WriteFailed); }

void TwObject::Read(tools::Stream& stream) { stream.SetError(tools::StreamError::ReadFailed); }
