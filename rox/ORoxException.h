// The base of the runtime's exceptions. An exception object is also the
// layout of its exception value: a block of the type's size that the
// exception registry copies, marshals, raises and frees by the type's
// functions. No virtual functions, so the name string is the first field.
#pragma once

#include "rox/ROX_String.h"
#include "rox/RoxTypeInfo.h"

#include <new>

// Kept by the exception registry: destroys an exception value and frees it.
ROX_EXPORT int ROX_freeException(void* value);

class ORoxException {
public:
    // A new owned copy of name ("" for null).
    explicit ORoxException(const char* name);
    // The name's text is copied into a new string.
    ORoxException(const ORoxException& other);
    ORoxException& operator=(const ORoxException&) = delete;
    ~ORoxException();

    const char* GetName() const { return ROX_getString(name); }

    // Moves one string field of an exception value at the request's
    // parameters: direction 1 writes it, 0 reads it.
    static void MarshalField(ROX_String** field, RoxRequest* request, int direction);

    ROX_String* name;
};

// The init function of exception class T on a value block.
template <class T>
void RoxInitException(void* cell, const void* source, int flag) {
    if (flag == 0) {
        static_cast<T*>(cell)->~T();
    } else if (source) {
        new (cell) T(*static_cast<const T*>(source));
    } else {
        new (cell) T();
    }
}

// The raise function of exception class T: throws a copy of the value after
// freeing it.
template <class T>
[[noreturn]] void RoxRaiseException(void* value) {
    T raised(*static_cast<const T*>(value));
    ROX_freeException(value);
    throw raised;
}
