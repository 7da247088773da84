/*
 * Registers the runtime's types from a static object's constructor and gives up its registry
 * reference in the destructor. The pool member is built before the constructor's body runs and
 * destroyed after the destructor's, so it outlasts both.
 */
#include "rox/RoxLibrary.h"

#include "rox/ROX_String.h"
#include "rox/Rik.h"
#include "rox/RoxConnection.h"
#include "rox/RoxExceptionRegistry.h"
#include "rox/RoxTypeRegistry.h"
#include "rox/XFactory.h"
#include "rox/XInterface.h"

namespace {

RoxLibrary g_library;

}  // namespace

RoxLibrary::RoxLibrary() {
    RoxTypeRegistry::AddReference();
    RoxRegisterPrimitiveTypes();
    ROX_registerType(ROX_ROX_String_getTypeInfo());
    ROX_registerType(ROX_ROX_Any_getTypeInfo());
    ROX_registerType(ROX__RIK_getTypeInfo());
    RoxRegisterRuntimeExceptions();
    ROX_registerType(RoxUniformServerIdTypeInfo());
    RoxRegisterXInterface();
    RoxRegisterXFactory();
}

RoxLibrary::~RoxLibrary() { RoxTypeRegistry::DropReference(); }
