// Generic object classes, built at run time property by property (old class
// versions read from stored definitions, the item classes a client builds
// from a server's descriptions) or copied from another class. They are never
// registered, so several may share a name. Their instances are
// TwGenericObject headers followed by the members at run-time offsets.
#pragma once

#include <cstdint>
#include <memory>

#include "core/values/TwObject.h"
#include "core/values/TwObjectClass.h"
#include "platform/binding/ustring.h"

class TwGenericObjectClass final : public TwObjectClass {
public:
    // Returned by AddProperty when the property cannot be placed.
    static constexpr uint16_t kRefused = 0xFFFF;

    // An empty class named "TwGenericObjectClass", version 0.
    TwGenericObjectClass();
    // An empty class under a recorded name and version (a class rebuilt from
    // a stored definition keeps the version its objects were written with).
    TwGenericObjectClass(const binding::UString& name, uint32_t version);
    ~TwGenericObjectClass() override;

    // A class that reads and writes objects exactly as other does: the same
    // name, version, handles, flags and stored count, and a default object
    // with other's default values. The title property and the parent are not
    // copied. Members are laid out afresh behind this class's own header.
    static std::unique_ptr<TwGenericObjectClass> CopyClass(TwObjectClass& other);

    // Places a stored property (flags 0) at the end of the instance, aligned
    // to its size up to 8, and returns the new stored count. A missing type,
    // one without storage, or a full schema is refused (kRefused). A default
    // object that exists already keeps its values.
    uint16_t AddProperty(const binding::UString& name, TwNamedObject* type);
    // Back to no properties and a bare instance; drops the default object.
    void Clear();

    // Builds the header, every member (handle 0 up), then copies the default
    // object's values over when the class has one.
    void Construct(void* storage) const override;
    void Destruct(void* storage) const override;
    void Assign(const void* source, void* destination) const override;
    uint32_t GetSize() const override { return instanceSize_; }
    TwObject* ObjectFromValue(void* value) const override;
    using TwObjectClass::ObjectFromValue;
    using TwObjectClass::ValueFromObject;
    void* ValueFromObject(TwObject* object) const override;

private:
    struct CopyTag {
        explicit CopyTag() = default;
    };

public:
    // For CopyClass only (the tag cannot be named outside).
    TwGenericObjectClass(CopyTag, uint32_t version, const binding::UString& name);

private:
    // Appends a descriptor at the next aligned offset; false when refused.
    bool Place(const binding::UString& name, TwNamedObject* type, uint32_t flags);

    uint32_t instanceSize_;
};
