/*
 * Keeps one value of a type known only at run time, together with the description needed to copy,
 * send and destroy it. MakeDescribed makes an any without a value, Store builds the value by type
 * code, and DestroyValue and FreeHandle take the two apart again. Small scalars lie in inlineValue
 * and data points at them; other values get a zeroed heap block. Whatever replaces an any is built
 * first and then moved in by Replace, so a failure keeps the old value. WriteAny and ReadNewAny
 * carry anys through a request and must agree on the field order.
 */
#include "rox/ROX_Any.h"

#include "rox/ORoxSystemException.h"
#include "rox/ROX_String.h"
#include "rox/RoxParamDesc.h"
#include "rox/RoxRequest.h"
#include "rox/RoxSequence.h"
#include "rox/RoxTypeRegistry.h"
#include "rox/RoxValueMarshal.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>

namespace {

constexpr RoxTypeInfo kAnyType = {sizeof(ROX_Any*), kRoxAny, "any", "kelvarn.rox", ROX_initFunctionROX_Any,
                                  ROX_marshalFunctionROX_Any, nullptr, nullptr};

constexpr const char* kNotFoundPrefix = "unmarshaling any type: runtime type information for type '";
constexpr const char* kNotFoundSuffix = "' not found";
constexpr size_t kMessageBuffer = 256;
constexpr std::string_view kSeqPrefix = "[]";

struct TextFree {
    void operator()(char* text) const { std::free(text); }
};
using Text = std::unique_ptr<char, TextFree>;

// strdup because the copies are released with std::free; null is copied as "", so the result is
// never null.
char* CopyText(const char* text) {
    char* copy = strdup(text ? text : "");
    if (!copy) throw std::bad_alloc();
    return copy;
}

// Bytes of a value kept in the any itself; 0 for the others.
size_t InlineWidth(uint8_t code) {
    switch (code) {
        case kRoxOneByte: case kRoxByte: case kRoxChar: return 1;
        case kRoxShort: case kRoxUShort: return 2;
        case kRoxInt: case kRoxUInt: case kRoxLong: case kRoxULong: case kRoxBoolean: case kRoxTypeHeader: return 4;
        default: return 0;
    }
}

bool IsBlockScalar(uint8_t code) { return code >= kRoxHyper && code <= kRoxDouble; }

void* AllocateBlock(size_t size) {
    // Zeroed, so that init functions meet no stray pointers; at least 1 byte, as calloc may return
    // null for 0, which would pass for a lack of memory.
    void* block = std::calloc(1, std::max<size_t>(size, 1));
    if (!block) throw std::bad_alloc();
    return block;
}

// The one-level sequence type a sequence value of the any is built with.
const RoxTypeInfo* SequenceType(const ROX_Any* any) {
    return any->elementType ? ROX_createSeqTypeInfo(any->elementType, 1) : nullptr;
}

// Builds the any's value from source (a value cell) or as the default.
// Blocks are never smaller than what the value's cell needs, whatever size
// the caller gave. seqType overrides the sequence type derived from the
// element type.
void Store(ROX_Any* any, const void* source, const RoxTypeInfo* seqType = nullptr) {
    // Stays null until the value is complete, so after a throw the caller has only the handle to
    // free. It also stays null for void and for a struct, interface or sequence without an init
    // function.
    any->data = nullptr;
    const uint8_t code = any->typeCode;
    if (const size_t width = InlineWidth(code)) {
        any->inlineValue = 0;
        if (source) std::memcpy(&any->inlineValue, source, width);
        any->data = &any->inlineValue;
        return;
    }
    if (IsBlockScalar(code)) {
        // The block has 8 bytes at least, but no more than size is read from source: with size 4,
        // 4 bytes are copied and the rest stays zero.
        void* block = AllocateBlock(std::max<size_t>(any->size, 8));
        if (source) std::memcpy(block, source, std::min<size_t>(any->size, 8));
        any->data = block;
        return;
    }
    void* block = nullptr;
    try {
        switch (code) {
            case kRoxStruct:
            case kRoxInterface:
                if (!any->initFunction) return;
                block = AllocateBlock(any->size);
                any->initFunction(block, source, 1, nullptr);
                break;
            case kRoxString:
                block = AllocateBlock(std::max<size_t>(any->size, sizeof(ROX_String*)));
                ROX_initFunctionROX_String(block, source, 1, nullptr);
                break;
            case kRoxSequence:
                if (!any->initFunction) return;
                block = AllocateBlock(std::max<size_t>(any->size, sizeof(RoxSequence*)));
                any->initFunction(block, source, 1, seqType ? seqType : SequenceType(any));
                break;
            default:
                return;
        }
    } catch (...) {
        std::free(block);
        throw;
    }
    any->data = block;
}

// Needs the typeCode, initFunction and elementType the value was stored with, so it must run
// before any of them changes.
void DestroyValue(ROX_Any* any) {
    void* data = any->data;
    if (!data) return;
    any->data = nullptr;
    const uint8_t code = any->typeCode;
    // data points into the any itself here and must not reach std::free.
    if (InlineWidth(code)) return;
    switch (code) {
        case kRoxStruct:
        case kRoxInterface:  // the interface type's init releases the reference
            if (any->initFunction) any->initFunction(data, nullptr, 0, nullptr);
            break;
        case kRoxString:
            ROX_initFunctionROX_String(data, nullptr, 0, nullptr);
            break;
        case kRoxSequence:
            if (any->initFunction) any->initFunction(data, nullptr, 0, SequenceType(any));
            break;
        default:
            break;
    }
    std::free(data);
}

// A new any with the description given and no value yet.
ROX_Any* MakeDescribed(uint32_t size, uint8_t code, const char* name, const char* package, RoxInitFunction init,
                       RoxMarshalFunction marshal, const RoxTypeInfo* elementType) {
    Text nameCopy(CopyText(name));
    Text packageCopy(CopyText(package));
    // The allocation comes before the release() calls, so when it fails the two Text owners still
    // free the copies.
    auto* any = new ROX_Any{nullptr, size, code, nameCopy.release(), packageCopy.release(), init, marshal,
                            elementType, 0};
    return any;
}

// Leaves the value alone: call it once DestroyValue has run or when Store has failed.
void FreeHandle(ROX_Any* any) {
    std::free(any->name);
    std::free(any->package);
    delete any;
}

// Gives target the description and value of from, which is freed; the old
// value of target goes.
void Replace(ROX_Any* target, ROX_Any* from) {
    DestroyValue(target);
    std::free(target->name);
    std::free(target->package);
    // Noted before the copy: an inline value moves with the struct, but the copied data would
    // still point into from, which is deleted below.
    const bool isInline = from->data == &from->inlineValue;
    *target = *from;
    if (isInline) target->data = &target->inlineValue;
    // Not FreeHandle: the strings and the block now belong to target.
    delete from;
}

// The element type of the any's sequence: the stored sequence's, else the
// recorded one.
const RoxTypeInfo* StoredElementType(const ROX_Any* any) {
    if (any->data) {
        if (const auto* sequence = *static_cast<RoxSequence* const*>(any->data)) return sequence->elementType;
    }
    return any->elementType;
}

// A type named "[]" d times before an element name is the d-level sequence
// of that element; other names are looked up as they are.
const RoxTypeInfo* LookUpByName(const char* name) {
    std::string_view rest = name;
    uint32_t depth = 0;
    // "[][]long" gives depth 2 and "long". Counting ends one level past the limit, however many
    // prefixes the name has.
    while (rest.starts_with(kSeqPrefix) && depth <= kRoxMaxSequenceDepth) {
        rest.remove_prefix(kSeqPrefix.size());
        ++depth;
    }
    if (depth == 0) return ROX_getTypeInfo(name);
    return ROX_getSeqTypeInfo(std::string(rest).c_str(), depth);
}

void DeepCopy(const ROX_Any* any, void* out, RoxInitFunction init) {
    if (!out || !any->data) return;
    if (!init) init = any->initFunction;
    const uint8_t code = any->typeCode;
    if (const size_t width = InlineWidth(code)) {
        std::memcpy(out, any->data, width);
        return;
    }
    if (IsBlockScalar(code)) {
        std::memcpy(out, any->data, std::min<size_t>(any->size, 8));
        return;
    }
    if (!init) return;
    switch (code) {
        case kRoxStruct:
        case kRoxString:
        case kRoxInterface:
            // out must be a live cell: its old value is destroyed first, then the copy is built
            // over it.
            init(out, nullptr, 0, nullptr);
            init(out, any->data, 1, nullptr);
            break;
        case kRoxSequence: {
            const RoxTypeInfo* type = SequenceType(any);
            init(out, nullptr, 0, type);
            init(out, any->data, 1, type);
            break;
        }
        default:
            break;
    }
}

// 255 characters less 58 for the prefix and 11 for the suffix leave 186 for the name, so a name of
// 200 loses its last 14.
std::string NotFoundMessage(const char* name) {
    // The name is cut so that the message keeps its end within the buffer.
    const int room =
        static_cast<int>(kMessageBuffer - 1 - std::strlen(kNotFoundPrefix) - std::strlen(kNotFoundSuffix));
    char buffer[kMessageBuffer];
    std::snprintf(buffer, sizeof buffer, "%s%.*s%s", kNotFoundPrefix, room, name, kNotFoundSuffix);
    return buffer;
}

// Anys inside sequences inside anys: the depth is capped as sequences are.
class AnyNesting {
public:
    explicit AnyNesting(RoxRequest& request) : request_(request) {
        if (++request_.anyNesting > static_cast<int32_t>(kRoxMaxSequenceDepth)) {
            // The destructor does not run when the constructor throws, so the count is taken back
            // here.
            --request_.anyNesting;
            RoxThrowMarshalError();
        }
    }
    ~AnyNesting() { --request_.anyNesting; }
    AnyNesting(const AnyNesting&) = delete;
    AnyNesting& operator=(const AnyNesting&) = delete;

private:
    RoxRequest& request_;
};

void WriteAny(const ROX_Any* any, RoxRequest& request) {
    RoxMarshalStream& stream = request.parameterStream;
    if (!any) {
        // A null any goes out with the same four fields as one from ROX_newVoidAny, and the reader
        // makes a void any of it.
        marshalTypeHeader(stream, kRoxVoid);
        marshalString(stream, "void");
        marshalString(stream, "");
        marshalULong(stream, 0);
        return;
    }
    const uint8_t code = any->typeCode;
    const char* name = any->name;
    const char* package = any->package;
    uint32_t depth = 0;
    if (code == kRoxSequence) {
        // The header names the innermost element and counts the levels.
        const RoxTypeInfo* element = StoredElementType(any);
        depth = 1;
        // A sequence of sequences of long starts at depth 1 with the inner sequence as element;
        // one step gives "long" and depth 2.
        while (element && element->typeCode == kRoxSequence && depth <= kRoxMaxSequenceDepth) {
            element = element->elementType;
            ++depth;
        }
        // No element type, or more levels than the reader accepts. Nothing of this any has been
        // written yet, so the stream holds no half of it.
        if (!element || depth > kRoxMaxSequenceDepth) RoxThrowMarshalError();
        name = element->name;
        package = element->package;
    }
    marshalTypeHeader(stream, code);
    marshalString(stream, name);
    marshalString(stream, package);
    marshalULong(stream, depth);
    if (code == kRoxVoid) return;
    const RoxParamDesc value = {code, 3, any->marshalFunction};
    void* values[] = {any->data};
    request.WriteParameters(values, &value, 1, 3);
}

// A new any read from the request; a failure makes none.
ROX_Any* ReadNewAny(RoxRequest& request) {
    RoxMarshalStream& stream = request.parameterStream;
    const uint16_t code = unmarshalTypeHeader(stream);
    const Text name(unmarshalString(stream));
    // Has to be taken off the stream to reach the depth, though the lookup goes by name alone.
    const Text package(unmarshalString(stream));
    const uint32_t depth = unmarshalULong(stream);
    if (code == kRoxVoid) return ROX_newVoidAny();
    const char* typeName = name ? name.get() : "";
    const RoxTypeInfo* type = nullptr;
    if (code == kRoxSequence) {
        // A depth of 0 or past the limit leaves type null and ends in the not-found exception.
        if (depth >= 1 && depth <= kRoxMaxSequenceDepth) type = ROX_getSeqTypeInfo(typeName, depth);
    } else {
        type = ROX_getTypeInfo(typeName);
    }
    if (!type) throw ORoxSystemException(NotFoundMessage(typeName).c_str());
    // A header whose typecode is not its type's would read the value as another type than was sent.
    if (type->typeCode != code) RoxThrowMarshalError();
    // The description comes from the local registry; from the sender only the code, name and depth
    // were used to find it.
    ROX_Any* fresh = MakeDescribed(type->size, type->typeCode, type->name, type->package, type->initFunction,
                                   type->marshalFunction, type->elementType);
    try {
        // ReadParameters needs a cell to read into, so a default value is built first. A sequence
        // gets the type found for its full depth.
        Store(fresh, nullptr, code == kRoxSequence ? type : nullptr);
        const RoxParamDesc value = {type->typeCode, 3, type->marshalFunction};
        void* values[] = {fresh->data};
        request.ReadParameters(values, &value, 1, 3);
    } catch (...) {
        ROX_deleteAny(fresh);
        throw;
    }
    return fresh;
}

// Read into a new any first: on a failure the old value stays.
void ReadAny(ROX_Any* any, RoxRequest& request) { Replace(any, ReadNewAny(request)); }

}  // namespace

ROX_EXPORT const RoxTypeInfo* ROX_ROX_Any_getTypeInfo() { return &kAnyType; }

// Null when name or package is null. For a sequence the element type is found through the name; if
// that fails the init function gets a null type.
ROX_EXPORT ROX_Any* ROX_newAny(const void* value, uint32_t size, uint8_t typeCode, const char* name,
                               const char* package, RoxInitFunction init, RoxMarshalFunction marshal) {
    if (!name || !package) return nullptr;
    const RoxTypeInfo* elementType = nullptr;
    if (typeCode == kRoxSequence) {
        if (const RoxTypeInfo* type = LookUpByName(name); type && type->typeCode == kRoxSequence) {
            elementType = type->elementType;
        }
    }
    ROX_Any* any = MakeDescribed(size, typeCode, name, package, init, marshal, elementType);
    try {
        Store(any, value);
    } catch (...) {
        FreeHandle(any);
        throw;
    }
    return any;
}

ROX_EXPORT ROX_Any* ROX_newVoidAny() { return MakeDescribed(0, kRoxVoid, "void", "", nullptr, nullptr, nullptr); }

ROX_EXPORT ROX_Any* ROX_duplicateAny(const ROX_Any* any) {
    if (!any) return nullptr;
    ROX_Any* copy = MakeDescribed(any->size, any->typeCode, any->name, any->package, any->initFunction,
                                  any->marshalFunction, any->elementType);
    try {
        Store(copy, any->data);
    } catch (...) {
        FreeHandle(copy);
        throw;
    }
    return copy;
}

ROX_EXPORT void ROX_deleteAny(ROX_Any* any) {
    if (!any) return;
    DestroyValue(any);
    FreeHandle(any);
}

// The any keeps its address while value and description change. With a null any, name or package
// nothing happens.
ROX_EXPORT void ROX_setAnyValue(ROX_Any* any, const void* value, uint32_t size, uint8_t typeCode, const char* name,
                                const char* package, RoxInitFunction init, RoxMarshalFunction marshal) {
    if (!any || !name || !package) return;
    // Built before the old value goes, so value may point into it.
    ROX_Any* fresh = MakeDescribed(size, typeCode, name, package, init, marshal, nullptr);
    try {
        Store(fresh, value);
    } catch (...) {
        FreeHandle(fresh);
        throw;
    }
    Replace(any, fresh);
}

// Returns 1 when the any holds the type asked for and 0 otherwise, with out untouched. A null out
// makes it a mere type test.
ROX_EXPORT int ROX_getAnyValue(const ROX_Any* any, void* out, uint32_t size, uint8_t typeCode, const char* name,
                               const char* package, RoxInitFunction init) {
    if (!any || size != any->size || typeCode != any->typeCode) return 0;
    if (name && package && std::strcmp(name, any->name) == 0 && std::strcmp(package, any->package) == 0) {
        DeepCopy(any, out, init);
        return 1;
    }
    // A sequence whose name does not match gets a second chance: its levels and innermost element
    // are compared instead.
    if (typeCode != kRoxSequence || !name) return 0;
    const RoxTypeInfo* requested = LookUpByName(name);
    if (!requested || requested->typeCode != kRoxSequence) return 0;
    const RoxTypeInfo* wanted = requested->elementType;
    const RoxTypeInfo* held = StoredElementType(any);
    // Peels equal levels off both sides: for "[][]long" against the same type, one step brings
    // both from "[]long" to "long".
    while (wanted && held && wanted->typeCode == kRoxSequence && held->typeCode == kRoxSequence) {
        wanted = wanted->elementType;
        held = held->elementType;
    }
    if (!wanted || !held || !wanted->name || !held->name || std::strcmp(wanted->name, held->name) != 0) return 0;
    if (std::strcmp(wanted->package ? wanted->package : "", held->package ? held->package : "") != 0) return 0;
    DeepCopy(any, out, init);
    return 1;
}

// Points at the any's own storage, so it is good until the any is set, read into or deleted. For a
// string or sequence it is a cell holding the pointer.
ROX_EXPORT void* ROX_getAnyData(const ROX_Any* any) { return any ? any->data : nullptr; }

ROX_EXPORT uint8_t ROX_getAnyTypeCode(const ROX_Any* any) { return any ? any->typeCode : kRoxNoType; }

ROX_EXPORT const char* ROX_getAnyName(const ROX_Any* any) { return any ? any->name : nullptr; }

ROX_EXPORT const char* ROX_getAnyPackage(const ROX_Any* any) { return any ? any->package : nullptr; }

ROX_EXPORT void ROX_initFunctionROX_Any(void* cell, const void* source, int flag, const RoxTypeInfo*) {
    auto** slot = static_cast<ROX_Any**>(cell);
    if (flag == 0) {
        ROX_deleteAny(*slot);
        *slot = nullptr;
        return;
    }
    // The cell's old content is overwritten without a release, so it must own nothing. A null
    // source gives a void any, not an empty cell.
    const ROX_Any* from = source ? *static_cast<ROX_Any* const*>(source) : nullptr;
    *slot = from ? ROX_duplicateAny(from) : ROX_newVoidAny();
}

int ROX_marshalFunctionROX_Any(void* cell, RoxRequest* request, int direction) {
    if (!cell || !request) RoxThrowMarshalError();
    auto** slot = static_cast<ROX_Any**>(cell);
    // Counts in the request, so anys nested through further marshal calls share one limit; the
    // destructor lowers it on a throw too.
    AnyNesting nesting(*request);
    if (direction != 0) {
        WriteAny(*slot, *request);
        return 1;
    }
    // An empty cell takes the new any itself; a failure leaves it empty.
    if (!*slot) {
        *slot = ReadNewAny(*request);
        return 1;
    }
    ReadAny(*slot, *request);
    return 1;
}
