// The table's slots are base classes, so they are built in the order they
// are listed and destroyed in reverse: a class comes after its parent and
// after every class and value type its properties hold.
#include "client/options/RegisterUiDescriptorClasses.h"

#include <array>

#include "client/options/TwColumnDescriptor.h"
#include "client/options/TwEventViewStateDescriptor.h"
#include "client/options/TwPrintContextDescriptor.h"
#include "client/options/TwPrinterDescriptor.h"
#include "client/options/TwPrinterOptions.h"
#include "client/options/TwPrinterValueType.h"
#include "client/options/TwStyleDescriptor.h"
#include "client/options/TwTaskViewStateDescriptor.h"
#include "client/options/TwUIConfiguration.h"
#include "client/options/TwViewStateDescriptor.h"
#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwStructClass.h"

namespace {

using Form = TwPrinterValueType::Form;

// The core's types are made before the table, so they outlive it.
struct CoreTypesFirst {
    // Being called from the table's first base, this completes before the table does, and reverse
    // destruction then keeps the core's types alive longer.
    CoreTypesFirst() { GetVoidType(); }
};

// A distinct type per class, which lets one table inherit all descriptors and lets a cast choose
// among them.
template <class S>
struct Slot {
    TwStructClass<S> descriptor;
};

// The three value types are objects of the same C++ class, so the Form value takes the part that S
// has in Slot: it makes the bases distinct.
template <Form F>
struct ValueSlot {
    // Indexed by the numeric value of Form, so the names must stay in the order of its
    // enumerators. The Form with value 1, for example, registers as "PaperFormat".
    static constexpr const char16_t* kNames[] = {u"PaperOrientation", u"PaperFormat", u"Size"};
    TwPrinterValueType type{kNames[static_cast<int>(F)], F};
};

// Constructing a descriptor or type registers its name; none is initialised here.
struct UiDescriptorTable : CoreTypesFirst,
                           Slot<TwColumnDescriptor>,
                           Slot<TwStyleDescriptor>,
                           Slot<TwUIConfiguration>,
                           ValueSlot<Form::kOrientation>,
                           ValueSlot<Form::kFormat>,
                           ValueSlot<Form::kSize>,
                           Slot<TwViewStateDescriptor>,
                           Slot<TwEventViewStateDescriptor>,
                           Slot<TwTaskViewStateDescriptor>,
                           Slot<TwPrinterDescriptor>,
                           Slot<TwPrinterOptions>,
                           Slot<TwPrintContextDescriptor> {};

// Built on the first call, which may come from another file's static initialiser before the flag
// below is set.
UiDescriptorTable& Table() {
    static UiDescriptorTable table;
    return table;
}

// Registers every name while the library loads.
[[maybe_unused]] const bool g_uiDescriptorClassesRegistered = (Table(), true);

// A pointer to a function returning TwObjectClass* does not convert to one returning
// TwNamedObject*, though the returned pointer itself does. This wrapper makes that conversion, one
// plain function per getter, so it fits the constant array.
template <TwObjectClass* (*Getter)()>
TwNamedObject* AsType() {
    return Getter();
}

// Nine wrapped class getters and three value type getters, which already return TwNamedObject*.
// The sequence repeats the table's and has to be kept in step by hand.
constexpr std::array<TwNamedObject* (*)(), 12> kGetters{
    &AsType<&GetTwColumnDescriptorClass>,
    &AsType<&GetTwStyleDescriptorClass>,
    &AsType<&GetTwUIConfigurationClass>,
    &GetPaperOrientationType,
    &GetPaperFormatType,
    &GetSizeType,
    &AsType<&GetTwViewStateDescriptorClass>,
    &AsType<&GetTwEventViewStateDescriptorClass>,
    &AsType<&GetTwTaskViewStateDescriptorClass>,
    &AsType<&GetTwPrinterDescriptorClass>,
    &AsType<&GetTwPrinterOptionsClass>,
    &AsType<&GetTwPrintContextDescriptorClass>,
};

}  // namespace

template <class S>
TwObjectClass* GetRegisteredUiDescriptorClass() {
    // Picks the base by type at compile time; the table keeps ownership of the descriptor.
    return &static_cast<Slot<S>&>(Table()).descriptor;
}

// Only the nine classes are listed. The value types have no Slot and are reached through the three
// functions that follow.
template TwObjectClass* GetRegisteredUiDescriptorClass<TwColumnDescriptor>();
template TwObjectClass* GetRegisteredUiDescriptorClass<TwStyleDescriptor>();
template TwObjectClass* GetRegisteredUiDescriptorClass<TwUIConfiguration>();
template TwObjectClass* GetRegisteredUiDescriptorClass<TwViewStateDescriptor>();
template TwObjectClass* GetRegisteredUiDescriptorClass<TwEventViewStateDescriptor>();
template TwObjectClass* GetRegisteredUiDescriptorClass<TwTaskViewStateDescriptor>();
template TwObjectClass* GetRegisteredUiDescriptorClass<TwPrinterDescriptor>();
template TwObjectClass* GetRegisteredUiDescriptorClass<TwPrinterOptions>();
template TwObjectClass* GetRegisteredUiDescriptorClass<TwPrintContextDescriptor>();

// The cast names the slot by its Form, since the type of the member is the same in all three.
TwNamedObject* GetPaperOrientationType() { return &static_cast<ValueSlot<Form::kOrientation>&>(Table()).type; }
TwNamedObject* GetPaperFormatType() { return &static_cast<ValueSlot<Form::kFormat>&>(Table()).type; }
TwNamedObject* GetSizeType() { return &static_cast<ValueSlot<Form::kSize>&>(Table()).type; }

// The array is static, so the span stays valid after the call.
std::span<TwNamedObject* (*const)()> GetUiDescriptorTypeGetters() { return kGetters; }
