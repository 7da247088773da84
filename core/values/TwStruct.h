// The base of a struct class: a registered object class whose instances are
// one plain C++ struct, described by one property table.
//   struct TwFoo : TwStruct<TwFoo> {            // or TwStruct<TwFoo, TwParent>
//       static constexpr const char16_t* kClassName = u"TwFoo";
//       static constexpr uint32_t kClassVersion = 0;
//       static TwStructTable<TwFoo> Properties();  // its own rows, in handle order
//       // optionally static constexpr const char16_t* kTitleProperty;
//       ...members...
//   };
// TwStruct gives it its descriptor, a TwStructClass<TwFoo> made on first use
// (a class of the built-in type table declares its own StaticDescriptor,
// which hides this one), the initialised class and GetClass.
#pragma once

#include <type_traits>

#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwObject.h"
#include "core/values/TwObjectClass.h"
#include "core/values/TwStructClass.h"
#include "platform/binding/immortal.h"

// The base of struct class S; P is its parent struct class, or void for a
// class without parent.
template <class S, class P = void>
struct TwStruct : std::conditional_t<std::is_void_v<P>, TwObject, P> {
    using ParentStruct = P;

    // The descriptor, not yet initialised.
    static TwObjectClass* StaticDescriptor() {
        static TwStructClass<S>& descriptor = MakeDescriptor();
        return &descriptor;
    }
    // The descriptor after its one-time initialisation.
    static TwObjectClass* Class() {
        TwObjectClass* cls = S::StaticDescriptor();
        cls->EnsureInitialized();
        return cls;
    }
    TwObjectClass* GetClass() const override { return Class(); }

private:
    static TwStructClass<S>& MakeDescriptor() {
        GetVoidType();  // the built-in types first, so they outlive every class
        if constexpr (!std::is_void_v<P>) P::StaticDescriptor();
        for (const TwStructProperty<S>& row : S::Properties()) row.type();
        // Never destroyed: a thread still running at exit may use it.
        static binding::detail::Immortal<TwStructClass<S>> descriptor;
        return *descriptor.get();
    }
};
