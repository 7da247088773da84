/*
 * Only names the type; its behaviour comes from the ordered base.
 */
#include "core/values/TwBoolType.h"

TwBoolType::TwBoolType() : TwOrderedType(u"BOOL") {}
