// The uid of a new object or record: the running time stamp, a random number
// and a process-wide call counter, as decimal numbers joined by "/". The
// counter alone keeps ids of one process apart, even within one time-stamp
// unit; the other two keep processes apart.
#pragma once

#include "platform/binding/ustring.h"

void MakeUniqueId(binding::UString& out);
