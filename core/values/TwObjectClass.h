// Object classes: type descriptors whose values are objects, with the property
// schema (one TwPropertyDescriptor per property, in handle order, parent's
// first), the one-time initialisation that builds it, the summed class
// version, the default object and the remote forms every object class shares.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "core/values/TwNamedObject.h"
#include "core/values/TwObject.h"
#include "core/values/TwPropertyDescriptor.h"
#include "platform/binding/reference.h"
#include "platform/binding/ustring.h"

namespace binding {
struct Property;
}  // namespace binding

class TwObjectClass : public TwNamedObject {
public:
    // Handles are 16-bit and 0xFFFF means none; the cap also keeps every
    // property count and stored count below that mark.
    static constexpr uint16_t kMaxProperties = 0xFFFE;

    TwObjectClass(uint32_t version, const binding::UString& name, uint16_t kind);
    ~TwObjectClass() override;

    // Flag 0: the property-set interface; flag 1: a sequence of property-value
    // records; other flags: none.
    const binding::TypeDescription* GetRoxType(uint8_t flag) const override;
    // Flag 1 records every property except the protected and hidden ones,
    // which never reach a peer this way; flag 0 is the object's wrapper.
    void ToRoxAny(binding::Any& out, const void* value, uint8_t flag, binding::XInterface* context) const override;
    // Flag 1 reads the records by name into a default object, skipping names
    // the class lacks, protected and hidden properties and values the
    // property's type refuses; flag 0 copies a local wrapper's object of
    // exactly this class, and gives a default object for any other.
    void FromRoxAny(TwValueHolder& out, const binding::Any& any, uint8_t flag) const override;
    bool Equals(const void* a, const void* b) const override;
    void Write(const void* value, tools::Stream& stream) const override;
    void Read(void* value, tools::Stream& stream) const override;
    // Appends the title property's value; nothing without a title property.
    void AppendToList(TwValueList& list, const void* value, uint8_t flag) const override;

    // Builds the class once; safe to call from many threads at once, and a
    // call from inside the class's own initialisation returns at once.
    void EnsureInitialized() override;

    // Builds the schema; the default does nothing.
    virtual void Initialize() {}
    // Appends this class's properties (parent's first) to target's schema.
    virtual void DefineProperties(TwObjectClass* target) const;
    // A value of an object class is the instance itself.
    virtual TwObject* ObjectFromValue(void* value) const = 0;
    virtual void* ValueFromObject(TwObject* object) const = 0;
    const TwObject* ObjectFromValue(const void* value) const { return ObjectFromValue(const_cast<void*>(value)); }
    const void* ValueFromObject(const TwObject* object) const {
        return ValueFromObject(const_cast<TwObject*>(object));
    }

    // Takes the descriptor over and gives it the next handle; false (the
    // descriptor dropped) when the schema is full.
    bool AppendPropertyDescriptor(std::unique_ptr<TwPropertyDescriptor> descriptor);
    // Changes a descriptor's flag word, keeping the stored count in step.
    void SetPropertyFlags(uint16_t handle, uint32_t flags);
    // Searches from the last descriptor to the first; kTwNoProperty when absent.
    uint16_t FindProperty(const binding::UString& name) const;
    uint16_t GetPropertyCount() const { return static_cast<uint16_t>(schema_.size()); }
    uint16_t GetStoredCount() const { return storedCount_; }
    // Null for a handle the class lacks.
    const TwPropertyDescriptor* GetPropertyDescriptor(uint16_t handle) const {
        return handle < schema_.size() ? schema_[handle].get() : nullptr;
    }

    // An instance holding the class's defaults, made on first call and kept.
    TwObject* GetDefaultObject();
    bool IsDerivedFrom(const TwObjectClass* other) const;
    TwObjectClass* GetParent() const { return parent_; }
    // The own stamp plus the parent's summed version, once initialised.
    uint32_t GetVersion() const { return version_; }

    // The property whose value stands for the object as text.
    uint16_t GetTitleProperty() const { return titleProperty_; }
    void SetTitleProperty(uint16_t handle) { titleProperty_ = handle; }

    // One TwPropertyName per descriptor, last handle first, handles unresolved.
    void GetPropertyNames(TwValueList& out) const;
    // One TwPropertyInfx per descriptor, last handle first: name, type name,
    // flags 0 and the value of a freshly made default instance.
    void GetPropertyInfos(TwValueList& out) const;
    // The remote description of a property: its type's, then name and handle.
    // False, out untouched, for a handle the class lacks.
    bool GetRoxProperty(uint16_t handle, binding::Property& out, uint8_t flag) const;

protected:
    // The two forms of Initialize: a root class, and a class under parent
    // (already initialised), whose version then adds the parent's.
    void InitializeRoot();
    void InitializeWithParent(TwObjectClass* parent);

    // Destroys the default object; every concrete class calls it in its
    // destructor, while its own Destruct still works.
    void DropDefaultObject() noexcept;
    TwObject* PeekDefaultObject() const { return defaultObject_.load(std::memory_order_acquire); }
    // Deletes every descriptor.
    void ClearSchema();
    const std::vector<std::unique_ptr<TwPropertyDescriptor>>& Schema() const { return schema_; }

private:
    // The type operations may reach a class through a descriptor nobody has
    // asked for by getter yet (a list's element type, say).
    void Ready() const { const_cast<TwObjectClass*>(this)->EnsureInitialized(); }

    std::atomic<bool> initialized_{false};
    bool initializing_ = false;  // guarded by the process-wide class initialisation lock
    uint16_t titleProperty_ = kTwNoProperty;
    uint16_t storedCount_ = 0;
    std::vector<std::unique_ptr<TwPropertyDescriptor>> schema_;  // in handle order
    std::atomic<TwObject*> defaultObject_{nullptr};              // owned; made under defaultLock_
    std::mutex defaultLock_;
    TwObjectClass* parent_ = nullptr;  // not owned
    uint32_t version_;
};

// The by-reference remote form of objects comes from the property-set wrapper
// of the remote glue, which installs these functions as it loads. Without
// them an object has no by-reference form (the void any) and an interface
// read back gives a default object.
struct TwObjectReferenceForm {
    // Stores into out the object's wrapper, made for context and cached in
    // the object, as the property-set interface type.
    void (*wrap)(binding::Any& out, TwObject& object, binding::XInterface* context);
    // The object behind an interface when it is a local wrapper whose object
    // still lives; null otherwise.
    TwObject* (*unwrap)(const binding::Reference<binding::XInterface>& reference);
};
// Null uninstalls. The form must outlive every use.
void SetTwObjectReferenceForm(const TwObjectReferenceForm* form);
const TwObjectReferenceForm* GetTwObjectReferenceForm();
