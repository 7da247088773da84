/*
 * Names the 16-bit type INT16; its behaviour comes from TwOrderedType.
 */
#include "core/values/TwInt16Type.h"

TwInt16Type::TwInt16Type() : TwOrderedType(u"INT16") {}
