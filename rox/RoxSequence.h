// The runtime's sequence handle: a count of elements of one type in one
// block. A handle either owns its block and the elements in it, or borrows
// the block (const flag 1). Elements are built and destroyed through the
// element type's init function; types without one are plain bytes.
#pragma once

#include "rox/RoxTypeInfo.h"

#include <cstdint>

struct RoxSequence {
    uint32_t constFlag;
    uint32_t count;
    void* elements;  // owned, with its elements, when constFlag is 0
    const RoxTypeInfo* elementType;
};

ROX_EXPORT RoxSequence* ROX_newEmptySeq(const RoxTypeInfo* elementType);
// count elements copied from source, or default ones without a source.
ROX_EXPORT RoxSequence* ROX_newSeq(const void* source, uint32_t count, const RoxTypeInfo* elementType);
ROX_EXPORT RoxSequence* ROX_newConstSeq(void* elements, uint32_t count, const RoxTypeInfo* elementType);
// A borrowed block is shared, an owned one copied element by element.
ROX_EXPORT RoxSequence* ROX_duplicateSeq(const RoxSequence* sequence);
ROX_EXPORT void ROX_deleteSeq(RoxSequence* sequence);
ROX_EXPORT void ROX_setSeq(RoxSequence* sequence, const void* source, const RoxTypeInfo* ignored, uint32_t count);
ROX_EXPORT void ROX_setConstSeq(RoxSequence* sequence, void* elements, const RoxTypeInfo* ignored, uint32_t count);
// Resizes, keeping the first elements; a borrowed block becomes an owned copy.
ROX_EXPORT RoxSequence* ROX_setLengthSeq(RoxSequence* sequence, uint32_t count);
ROX_EXPORT void* ROX_getPointerSeq(const RoxSequence* sequence);
ROX_EXPORT uint32_t ROX_getLengthSeq(const RoxSequence* sequence);
ROX_EXPORT const RoxTypeInfo* ROX_getElementInfoSeq(const RoxSequence* sequence);
ROX_EXPORT uint32_t ROX_getEntrySizeSeq(const RoxSequence* sequence);

// The init function of every sequence type the registry builds. A default
// value needs the sequence type itself (typecode 19) to know its elements.
void RoxSequenceInitFunction(void* cell, const void* source, int flag, const RoxTypeInfo* type);
