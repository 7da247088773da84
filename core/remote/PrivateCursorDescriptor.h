// A cursor descriptor the caller may change: a copy of a descriptor of this
// process, so the configuration it came from keeps its sorting, grouping and
// filter; a descriptor of another process (or of another class) is given
// back as it is.
#pragma once

#include "platform/binding/property_set.h"
#include "platform/binding/reference.h"

binding::Reference<binding::XPropertyAccessor> PrivateCursorDescriptor(
    const binding::Reference<binding::XPropertyAccessor>& configured);
