// The description of one runtime type: its size in a value cell, its
// typecode, its name and package, and the functions that build, copy,
// destroy, marshal and raise its values. Records are static data of the
// library that defines the type (the runtime's own primitives here); only
// sequence records are made at run time, by the type registry.
//
// Cells that the wire sizes for 32-bit pointers (string, sequence and any
// handles, interface references) are pointer-sized here; the wire stays as is.
#pragma once

#include <cstdint>

// Exported under its plain C name from rox517tx; everything else is hidden.
#define ROX_EXPORT extern "C" __attribute__((visibility("default")))

struct RoxRequest;
struct RoxTypeInfo;

// Deepest nesting of sequence types built or read; deeper ones are refused.
constexpr uint32_t kRoxMaxSequenceDepth = 32;

// Typecodes: the wire tag of each value and the kind of each type.
enum RoxTypeCode : uint8_t {
    kRoxVoid = 1,
    kRoxOneByte = 2,
    kRoxByte = 3,
    kRoxChar = 4,
    kRoxInt = 5,
    kRoxUInt = 6,
    kRoxShort = 7,
    kRoxUShort = 8,
    kRoxLong = 9,
    kRoxULong = 10,
    kRoxHyper = 11,
    kRoxUHyper = 12,
    kRoxFloat = 13,
    kRoxDouble = 14,
    kRoxBoolean = 15,
    kRoxTypeHeader = 16,
    kRoxStruct = 17,
    kRoxString = 18,
    kRoxSequence = 19,
    kRoxInterface = 20,
    kRoxContextIdCode = 21,
    kRoxAny = 22,
    kRoxException = 23,
};

// Flag 0 destroys the value in cell; flag 1 builds it as a copy of source,
// or as the type's empty value when source is null. type is the sequence
// type a default sequence needs; others ignore it.
using RoxInitFunction = void (*)(void* cell, const void* source, int flag, const RoxTypeInfo* type);
// Direction 1 writes the value into the request's parameters, 0 reads it.
using RoxMarshalFunction = int (*)(void* value, RoxRequest* request, int direction);
// Raises an exception value as the exception object of its class.
using RoxThrowFunction = void (*)(void* value);

// Fields in the fixed order, but naturally aligned rather than packed: every
// record is compiled with the runtime that reads it, so no layout is shared
// with code built elsewhere.
struct RoxTypeInfo {
    uint32_t size;
    uint8_t typeCode;
    const char* name;
    const char* package;
    RoxInitFunction initFunction;
    RoxMarshalFunction marshalFunction;
    RoxThrowFunction throwFunction;
    const RoxTypeInfo* elementType;  // sequence types only
};

// The thirteen primitive records, in the order the library registers them.
ROX_EXPORT const RoxTypeInfo* ROX_Byte_getTypeInfo();
ROX_EXPORT const RoxTypeInfo* ROX_Char_getTypeInfo();
ROX_EXPORT const RoxTypeInfo* ROX_Int_getTypeInfo();
ROX_EXPORT const RoxTypeInfo* ROX_uInt_getTypeInfo();
ROX_EXPORT const RoxTypeInfo* ROX_Short_getTypeInfo();
ROX_EXPORT const RoxTypeInfo* ROX_uShort_getTypeInfo();
ROX_EXPORT const RoxTypeInfo* ROX_Long_getTypeInfo();
ROX_EXPORT const RoxTypeInfo* ROX_uLong_getTypeInfo();
ROX_EXPORT const RoxTypeInfo* ROX_Hyper_getTypeInfo();
ROX_EXPORT const RoxTypeInfo* ROX_uHyper_getTypeInfo();
ROX_EXPORT const RoxTypeInfo* ROX_Float_getTypeInfo();
ROX_EXPORT const RoxTypeInfo* ROX_Double_getTypeInfo();
ROX_EXPORT const RoxTypeInfo* ROX_Boolean_getTypeInfo();

// The "any" record. Its value functions come with the any handle.
ROX_EXPORT const RoxTypeInfo* ROX_ROX_Any_getTypeInfo();

// Registers the primitive records in their order (library start).
void RoxRegisterPrimitiveTypes();
