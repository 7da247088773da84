/*
 * Hands out objects by name: a request whose name equals the stored one exactly runs the stored
 * maker, and the maker's result is returned unchanged. A null or different name gives 0.
 */
#include "daemons/qadmind/AdminObjectFactory.h"

namespace {

const RoxMethod kLocalTable[] = {
    reinterpret_cast<RoxMethod>(&_XInterface_queryInterface),
    reinterpret_cast<RoxMethod>(&_XInterface_acquire),
    reinterpret_cast<RoxMethod>(&_XInterface_release),
    reinterpret_cast<RoxMethod>(&_XFactory_instancedObject),
};

}  // namespace

AdminObjectFactory::AdminObjectFactory(std::string objectName, Maker make)
    : objectName_(std::move(objectName)), make_(std::move(make)) {}

RoxIfc AdminObjectFactory::Ifc() { return RoxIfc{static_cast<XInterface*>(this), kLocalTable}; }

int32_t AdminObjectFactory::queryInterface(const Rik* key, RoxIfc* out) {
    if (!key || !out || !(*key == kXFactoryKey || *key == kXInterfaceKey)) return 0;
    // The reference already in out is given back before it is overwritten; the acquire then counts
    // the new one.
    RoxReleaseIfc(*out);
    *out = Ifc();
    acquire();
    return 1;
}

int32_t AdminObjectFactory::instancedObject(ROX_String*& name, RoxIfc* /*argument*/, const Rik* key, RoxIfc* out) {
    if (!name || !key || !out || objectName_ != ROX_getString(name)) return 0;
    return make_(key, out);
}
