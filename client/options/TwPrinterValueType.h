// The value types of a printer's page settings: "PaperOrientation" and
// "PaperFormat" (one 32-bit code each, the GUI layer's codes) and "Size"
// (width then height, 32 bits each, little-endian in streams). Their remote
// forms are the object model's page types. The three type objects are held
// by the UI descriptor registry, made when the library loads.
#pragma once

#include <cstdint>

#include "core/values/TwNamedObject.h"
#include "platform/objmodel/paper_types.h"

class TwPrinterValueType final : public TwNamedObject {
public:
    enum class Form : uint8_t { kOrientation, kFormat, kSize };

    TwPrinterValueType(const char16_t* name, Form form);

    const binding::TypeDescription* GetRoxType(uint8_t flag) const override;
    void ToRoxAny(binding::Any& out, const void* value, uint8_t flag, binding::XInterface* context) const override;
    void FromRoxAny(TwValueHolder& out, const binding::Any& any, uint8_t flag) const override;
    // Codes start at 0 and a size at 0 by 0; the records set their defaults.
    void Construct(void* storage) const override;
    void Destruct(void* storage) const override;
    void Assign(const void* source, void* destination) const override;
    uint32_t GetSize() const override;
    bool Equals(const void* a, const void* b) const override;
    void Write(const void* value, tools::Stream& stream) const override;
    // A value that the stream cannot give whole keeps what it had.
    void Read(void* value, tools::Stream& stream) const override;

private:
    const Form form_;
};

// The registered type objects (the registry holds them).
TwNamedObject* GetPaperOrientationType();
TwNamedObject* GetPaperFormatType();
TwNamedObject* GetSizeType();
