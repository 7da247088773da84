/*
 * Names the type "UINT32"; its behaviour comes from TwOrderedType over uint32_t.
 */
#include "core/values/TwUInt32Type.h"

TwUInt32Type::TwUInt32Type() : TwOrderedType(u"UINT32") {}
