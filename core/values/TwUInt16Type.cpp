/*
 * Names the type "UINT16"; its behaviour comes from TwOrderedType over uint16_t.
 */
#include "core/values/TwUInt16Type.h"

TwUInt16Type::TwUInt16Type() : TwOrderedType(u"UINT16") {}
