/*
 * Names the 32-bit type INT32; its behaviour comes from TwOrderedType.
 */
#include "core/values/TwInt32Type.h"

TwInt32Type::TwInt32Type() : TwOrderedType(u"INT32") {}
