// The runtime's start and end inside its process: the start takes a
// reference on the type registry, registers the primitive, string and
// exception types and opens the stream block pool; the end undoes it.
// One static instance does this when the library is loaded and unloaded.
#pragma once

#include "rox/RoxStreamBlockPool.h"

class RoxLibrary {
public:
    RoxLibrary();
    ~RoxLibrary();
    RoxLibrary(const RoxLibrary&) = delete;
    RoxLibrary& operator=(const RoxLibrary&) = delete;

private:
    RoxStreamBlockPool pool_;
};
