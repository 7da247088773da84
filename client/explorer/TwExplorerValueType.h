// The value types of a node's content properties: "ContentType" (two
// strings, the type and an empty subtype) and "SortingInfo" (a property
// name and an ascending flag). Their values are the desktop's records
// themselves, so the remote form is a plain copy. Streamed member by member,
// the flag as one byte.
#pragma once

#include <cstdint>

#include "core/values/TwNamedObject.h"

class TwExplorerValueType final : public TwNamedObject {
public:
    enum class Form : uint8_t { kContentType, kSortingInfo };

    TwExplorerValueType(const char16_t* name, Form form);

    const binding::TypeDescription* GetRoxType(uint8_t flag) const override;
    void ToRoxAny(binding::Any& out, const void* value, uint8_t flag, binding::XInterface* context) const override;
    void FromRoxAny(TwValueHolder& out, const binding::Any& any, uint8_t flag) const override;
    void Construct(void* storage) const override;
    void ConstructCopy(void* storage, const void* source) const override;
    void Destruct(void* storage) const override;
    void Assign(const void* source, void* destination) const override;
    uint32_t GetSize() const override;
    bool Equals(const void* a, const void* b) const override;
    void Write(const void* value, tools::Stream& stream) const override;
    // A value the stream cannot give whole keeps what it had.
    void Read(void* value, tools::Stream& stream) const override;

private:
    const Form form_;
};

// The registered types, made on first use and never destroyed.
TwNamedObject* GetContentTypeType();
TwNamedObject* GetSortingInfoType();
