/*
 * Creates, copies, resizes and destroys sequence handles, whose blocks come from realloc and are
 * given back with free. New contents are mostly built in a separate handle by MakeOwned and then
 * moved over by Take, so a failure while building leaves the caller's handle as it was. Fill and
 * Destroy run the element type's init function, and for nested sequences that is
 * RoxSequenceInitFunction, which comes back into these same functions for each inner handle.
 */
#include "rox/RoxSequence.h"

#include "rox/ORoxSystemException.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr const char* kInvalidSequenceInit = "invalid init function for type sequence";

// Without a type the size is 0, so Allocate returns no block and Fill copies nothing.
size_t ElementSize(const RoxTypeInfo* type) { return type ? type->size : 0; }

char* At(void* block, uint32_t index, size_t size) { return static_cast<char*>(block) + index * size; }

// A block for count elements; null for an empty one.
void* Allocate(void* old, uint32_t count, size_t size) {
    const size_t bytes = count * size;
    if (bytes == 0) {
        std::free(old);
        return nullptr;
    }
    // Existing elements move as raw bytes, with no init call. When realloc fails the old block is
    // still allocated and still belongs to the handle.
    void* block = std::realloc(old, bytes);
    // Fails rather than keep a count over no block, which the next read would follow.
    if (!block) throw std::bad_alloc();
    return block;
}

// Builds elements count..target-1 in place, copies of source's elements or
// defaults; the count follows each element built, so a throw leaves every
// counted element valid.
void Fill(RoxSequence* sequence, const void* source, uint32_t target) {
    // Source is read at the same index as the target, not from its start: with count 2, target 5
    // and 4-byte elements, 12 bytes are copied from offset 8 to offset 8.
    const RoxTypeInfo* type = sequence->elementType;
    const size_t size = ElementSize(type);
    if (target <= sequence->count) return;
    // Plain elements (bytes, numbers) cannot throw: one copy or clear for
    // the whole run, not a call per element.
    if (!type || !type->initFunction) {
        const uint32_t from = sequence->count;
        const size_t bytes = size_t{target - from} * size;
        if (bytes != 0 && source) {
            std::memcpy(At(sequence->elements, from, size), At(const_cast<void*>(source), from, size), bytes);
        } else if (bytes != 0) {
            std::memset(At(sequence->elements, from, size), 0, bytes);
        }
        sequence->count = target;
        return;
    }
    for (uint32_t i = sequence->count; i < target; ++i) {
        char* element = At(sequence->elements, i, size);
        const char* from = source ? At(const_cast<void*>(source), i, size) : nullptr;
        type->initFunction(element, from, 1, type);
        sequence->count = i + 1;
    }
}

// Flag 0 asks the init function to destroy an element, where Fill passes 1 to build one. The range
// is from up to but not including to.
void Destroy(const RoxTypeInfo* type, void* block, uint32_t from, uint32_t to) {
    if (!type || !type->initFunction) return;
    const size_t size = ElementSize(type);
    for (uint32_t i = from; i < to; ++i) type->initFunction(At(block, i, size), nullptr, 0, type);
}

// Drops an owned block with its elements; a borrowed one is only forgotten.
void Release(RoxSequence* sequence) {
    if (sequence->constFlag == 0) {
        Destroy(sequence->elementType, sequence->elements, 0, sequence->count);
        std::free(sequence->elements);
    }
    sequence->constFlag = 0;
    sequence->count = 0;
    sequence->elements = nullptr;
}

// An owned block of count copies of source (or defaults) for sequence's type.
RoxSequence* MakeOwned(const void* source, uint32_t count, const RoxTypeInfo* type) {
    auto* made = new RoxSequence{0, 0, nullptr, type};
    try {
        made->elements = Allocate(nullptr, count, ElementSize(type));
        Fill(made, source, count);
    } catch (...) {
        // The count covers just the elements that were built, so this destroys those and frees the
        // block, if there is one.
        ROX_deleteSeq(made);
        throw;
    }
    return made;
}

// Moves the block of from into sequence, which must hold none.
void Take(RoxSequence* sequence, RoxSequence* from) {
    sequence->constFlag = from->constFlag;
    sequence->count = from->count;
    sequence->elements = from->elements;
    from->count = 0;
    from->elements = nullptr;
    delete from;
}

}  // namespace

ROX_EXPORT RoxSequence* ROX_newEmptySeq(const RoxTypeInfo* elementType) {
    return new RoxSequence{0, 0, nullptr, elementType};
}

ROX_EXPORT RoxSequence* ROX_newSeq(const void* source, uint32_t count, const RoxTypeInfo* elementType) {
    return MakeOwned(source, count, elementType);
}

// Neither copies nor takes over the elements: the block must outlive this handle and the borrowed
// duplicates made from it.
ROX_EXPORT RoxSequence* ROX_newConstSeq(void* elements, uint32_t count, const RoxTypeInfo* elementType) {
    return new RoxSequence{1, count, elements, elementType};
}

ROX_EXPORT RoxSequence* ROX_duplicateSeq(const RoxSequence* sequence) {
    if (!sequence) return nullptr;
    if (sequence->constFlag != 0) return ROX_newConstSeq(sequence->elements, sequence->count, sequence->elementType);
    return MakeOwned(sequence->elements, sequence->count, sequence->elementType);
}

ROX_EXPORT void ROX_deleteSeq(RoxSequence* sequence) {
    if (!sequence) return;
    Release(sequence);
    delete sequence;
}

// The type argument is ignored and the handle's own element type decides size and copying. If the
// copy throws, the old contents are untouched.
ROX_EXPORT void ROX_setSeq(RoxSequence* sequence, const void* source, const RoxTypeInfo*, uint32_t count) {
    if (!sequence) return;
    // Built before the old block goes, so a source inside it stays readable.
    RoxSequence* made = MakeOwned(source, count, sequence->elementType);
    Release(sequence);
    Take(sequence, made);
}

ROX_EXPORT void ROX_setConstSeq(RoxSequence* sequence, void* elements, const RoxTypeInfo*, uint32_t count) {
    if (!sequence) return;
    Release(sequence);
    sequence->constFlag = 1;
    sequence->count = count;
    sequence->elements = elements;
}

// Growing a borrowed block of 3 to 5 allocates room for 5, copies 3, and lets the last Fill build
// defaults at 3 and 4. Cutting it to 2 copies 2, and the last Fill finds nothing to do.
ROX_EXPORT RoxSequence* ROX_setLengthSeq(RoxSequence* sequence, uint32_t count) {
    if (!sequence) return nullptr;
    const size_t size = ElementSize(sequence->elementType);
    if (sequence->constFlag != 0) {
        // Starts empty so that the count can trail the room allocated next, which may be larger
        // than what is copied.
        RoxSequence* made = MakeOwned(nullptr, 0, sequence->elementType);
        try {
            made->elements = Allocate(nullptr, count, size);
            Fill(made, sequence->elements, std::min(count, sequence->count));
        } catch (...) {
            ROX_deleteSeq(made);
            throw;
        }
        Take(sequence, made);
    } else if (count < sequence->count) {
        // The tail is destroyed and the count lowered before the block shrinks; if the
        // reallocation throws, the handle counts only live elements. A count of 0 frees the block.
        Destroy(sequence->elementType, sequence->elements, count, sequence->count);
        sequence->count = count;
        sequence->elements = Allocate(sequence->elements, count, size);
        return sequence;
    } else {
        // The count stays at its old value until Fill has built each new element, since the added
        // room is still uninitialized.
        sequence->elements = Allocate(sequence->elements, count, size);
    }
    Fill(sequence, nullptr, count);
    return sequence;
}

ROX_EXPORT void* ROX_getPointerSeq(const RoxSequence* sequence) { return sequence ? sequence->elements : nullptr; }

ROX_EXPORT uint32_t ROX_getLengthSeq(const RoxSequence* sequence) { return sequence ? sequence->count : 0; }

ROX_EXPORT const RoxTypeInfo* ROX_getElementInfoSeq(const RoxSequence* sequence) {
    return sequence ? sequence->elementType : nullptr;
}

ROX_EXPORT uint32_t ROX_getEntrySizeSeq(const RoxSequence* sequence) {
    return sequence && sequence->elementType ? sequence->elementType->size : 0;
}

// The cell holds a pointer to a handle. Building overwrites it without freeing what was there, so
// it must be an unbuilt or destroyed cell.
void RoxSequenceInitFunction(void* cell, const void* source, int flag, const RoxTypeInfo* type) {
    auto** slot = static_cast<RoxSequence**>(cell);
    if (flag == 0) {
        ROX_deleteSeq(*slot);
        *slot = nullptr;
        return;
    }
    // Source points to a cell as well, and a null handle in it is copied as null. This path does
    // not need the type.
    if (source) {
        *slot = ROX_duplicateSeq(*static_cast<RoxSequence* const*>(source));
        return;
    }
    if (!type || type->typeCode != kRoxSequence) throw ORoxSystemException(kInvalidSequenceInit);
    *slot = ROX_newEmptySeq(type->elementType);
}
