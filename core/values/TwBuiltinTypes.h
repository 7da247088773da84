// The built-in type descriptors: the fifteen basic types and the nine struct
// classes of property sets, held by one table that is made, in registration
// order, while the library loads. Their names are part of the stream formats.
// Each getter returns the one descriptor of its type.
#pragma once

class TwNamedObject;
class TwObjectClass;

TwNamedObject* GetVoidType();
TwNamedObject* GetBoolType();
TwNamedObject* GetInt16Type();
TwNamedObject* GetUInt16Type();
TwNamedObject* GetUInt32Type();
TwNamedObject* GetInt32Type();
TwNamedObject* GetDoubleType();
TwNamedObject* GetTimeType();
TwNamedObject* GetDateType();
TwNamedObject* GetStringType();
TwNamedObject* GetDurationType();
TwNamedObject* GetAnyType();
TwNamedObject* GetUStringType();
TwNamedObject* GetSplitUStringType();
TwNamedObject* GetDateTimeType();

// The struct classes as the table holds them, not yet initialised: what each
// struct's StaticDescriptor returns (its GetTw...Class getter initialises it).
TwObjectClass* GetBuiltinPropertyNameClass();
TwObjectClass* GetBuiltinPropertyInfxClass();
TwObjectClass* GetBuiltinPropertyQueryClass();
TwObjectClass* GetBuiltinPropertySetQueryClass();
TwObjectClass* GetBuiltinPropertyValueClass();
TwObjectClass* GetBuiltinPropertySetUpdateClass();
TwObjectClass* GetBuiltinContainerObjectClass();
TwObjectClass* GetBuiltinSortInfxClass();
TwObjectClass* GetBuiltinCursorDescriptorClass();
