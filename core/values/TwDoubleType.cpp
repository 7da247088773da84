/*
 * Only names the type; its behaviour comes from the ordered base.
 */
#include "core/values/TwDoubleType.h"

TwDoubleType::TwDoubleType() : TwOrderedType(u"double") {}
