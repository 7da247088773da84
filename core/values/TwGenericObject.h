// The header of every instance of a generic object class: the object part
// and the class it belongs to. The members follow it at the offsets its
// class gives them.
#pragma once

#include "core/values/TwObject.h"

class TwGenericObjectClass;

class TwGenericObject : public TwObject {
public:
    explicit TwGenericObject(TwGenericObjectClass* cls) noexcept : class_(cls) {}
    TwObjectClass* GetClass() const override;

private:
    TwGenericObjectClass* class_;  // not owned
};
