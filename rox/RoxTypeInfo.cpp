/*
 * A constant table describes the primitive types, and both the exported getters and the
 * registration hand out pointers into it. A type therefore has one record and one address, however
 * it is reached. The table lives as long as the library, so nobody frees these pointers.
 */
#include "rox/RoxTypeInfo.h"

#include "rox/RoxTypeRegistry.h"

namespace {

// Primitives leave the four trailing pointers null. Sizes are the ones written in the table, not
// the compiler's: "long" is 4 even where a C++ long has 8 bytes.
constexpr RoxTypeInfo Primitive(const char* name, RoxTypeCode code, uint32_t size) {
    return RoxTypeInfo{size, code, name, "", nullptr, nullptr, nullptr, nullptr};
}

// Registration order is the order of this table.
constexpr RoxTypeInfo kPrimitives[] = {
    Primitive("byte", kRoxByte, 1),
    Primitive("char", kRoxChar, 1),
    Primitive("int", kRoxInt, 4),
    Primitive("unsigned int", kRoxUInt, 4),
    Primitive("short", kRoxShort, 2),
    Primitive("unsigned short", kRoxUShort, 2),
    Primitive("long", kRoxLong, 4),
    Primitive("unsigned long", kRoxULong, 4),
    Primitive("hyper", kRoxHyper, 8),
    Primitive("unsigned hyper", kRoxUHyper, 8),
    Primitive("float", kRoxFloat, 4),
    Primitive("double", kRoxDouble, 8),
    Primitive("boolean", kRoxBoolean, 4),
};

}  // namespace

// The getters pick their rows by fixed index, so the table's order must match them. A row inserted
// before "short" would make ROX_Short_getTypeInfo return the wrong type.
ROX_EXPORT const RoxTypeInfo* ROX_Byte_getTypeInfo() { return &kPrimitives[0]; }
ROX_EXPORT const RoxTypeInfo* ROX_Char_getTypeInfo() { return &kPrimitives[1]; }
ROX_EXPORT const RoxTypeInfo* ROX_Int_getTypeInfo() { return &kPrimitives[2]; }
ROX_EXPORT const RoxTypeInfo* ROX_uInt_getTypeInfo() { return &kPrimitives[3]; }
ROX_EXPORT const RoxTypeInfo* ROX_Short_getTypeInfo() { return &kPrimitives[4]; }
ROX_EXPORT const RoxTypeInfo* ROX_uShort_getTypeInfo() { return &kPrimitives[5]; }
ROX_EXPORT const RoxTypeInfo* ROX_Long_getTypeInfo() { return &kPrimitives[6]; }
ROX_EXPORT const RoxTypeInfo* ROX_uLong_getTypeInfo() { return &kPrimitives[7]; }
ROX_EXPORT const RoxTypeInfo* ROX_Hyper_getTypeInfo() { return &kPrimitives[8]; }
ROX_EXPORT const RoxTypeInfo* ROX_uHyper_getTypeInfo() { return &kPrimitives[9]; }
ROX_EXPORT const RoxTypeInfo* ROX_Float_getTypeInfo() { return &kPrimitives[10]; }
ROX_EXPORT const RoxTypeInfo* ROX_Double_getTypeInfo() { return &kPrimitives[11]; }
ROX_EXPORT const RoxTypeInfo* ROX_Boolean_getTypeInfo() { return &kPrimitives[12]; }

// Registers the table's own entries, the same addresses the getters return.
void RoxRegisterPrimitiveTypes() {
    for (const RoxTypeInfo& type : kPrimitives) ROX_registerType(&type);
}
