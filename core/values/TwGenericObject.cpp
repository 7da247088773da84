/*
 * Answers with the class given at construction, which must outlive the object.
 */
#include "core/values/TwGenericObject.h"

#include "core/values/TwGenericObjectClass.h"

TwObjectClass* TwGenericObject::GetClass() const { return class_; }
