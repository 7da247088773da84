// A key of the registry the suite keeps its implementations in, as the
// library's registration function writes its entries under it.
#pragma once

#include <memory>

#include "platform/binding/ustring.h"

class XRegistryKey {
public:
    virtual ~XRegistryKey() = default;
    // The sub-key at the relative path name, made when missing; null when
    // it cannot be made.
    virtual std::unique_ptr<XRegistryKey> CreateKey(const binding::UString& name) = 0;
};
