/*
 * Implements string handles whose text is either owned heap memory or merely borrowed. Creation,
 * duplication and both setters go through one store step, which drops the old text before it takes
 * the new one. The cell function builds on the same calls, so a string can be copied or destroyed
 * through its type description.
 */
#include "rox/ROX_String.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Handles that point here keep const flag 1, so Release never passes this array to free.
char g_empty[] = "";

constexpr RoxTypeInfo kStringType = {sizeof(ROX_String*), kRoxString, "string", "", ROX_initFunctionROX_String,
                                     nullptr, nullptr, nullptr};

// Leaves the handle borrowing the empty text, so a second call frees nothing.
void Release(ROX_String* string) {
    if (string->constFlag == 0) std::free(string->text);
    string->constFlag = 1;
    string->text = g_empty;
}

void Store(ROX_String* string, const char* text, bool borrow) {
    Release(string);
    if (!text) return;
    if (borrow) {
        string->text = const_cast<char*>(text);
        return;
    }
    char* copy = strdup(text);
    // Release has already emptied the handle, so it stays usable after a failed copy.
    if (!copy) throw std::bad_alloc();
    string->constFlag = 0;
    string->text = copy;
}

ROX_String* Make(const char* text, bool borrow) {
    auto* string = new ROX_String{1, g_empty};
    try {
        Store(string, text, borrow);
    } catch (...) {
        delete string;
        throw;
    }
    return string;
}

}  // namespace

ROX_EXPORT ROX_String* ROX_newString(const char* text) { return Make(text, false); }

ROX_EXPORT ROX_String* ROX_newConstString(const char* text) { return Make(text, true); }

ROX_EXPORT ROX_String* ROX_newEmptyString() { return Make(nullptr, true); }

ROX_EXPORT ROX_String* ROX_duplicateString(const ROX_String* string) {
    if (!string) return nullptr;
    // Only the pointer of a borrowed text is copied, so that text must outlive the duplicate too.
    return Make(string->text, string->constFlag != 0);
}

ROX_EXPORT void ROX_deleteString(ROX_String* string) {
    if (!string) return;
    Release(string);
    delete string;
}

ROX_EXPORT void ROX_setString(ROX_String* string, const char* text) {
    if (string) Store(string, text, false);
}

ROX_EXPORT void ROX_setConstString(ROX_String* string, const char* text) {
    if (string) Store(string, text, true);
}

ROX_EXPORT const char* ROX_getString(const ROX_String* string) { return string ? string->text : nullptr; }

ROX_EXPORT void ROX_initFunctionROX_String(void* cell, const void* source, int flag, const RoxTypeInfo*) {
    auto** slot = static_cast<ROX_String**>(cell);
    // Any other flag fills the cell without freeing what it held, so a live string there must be
    // destroyed first.
    if (flag == 0) {
        ROX_deleteString(*slot);
        *slot = nullptr;
        return;
    }
    // A source cell still holding no string copies as the empty one: a cell is never left null.
    const ROX_String* from = source ? *static_cast<ROX_String* const*>(source) : nullptr;
    *slot = from ? ROX_duplicateString(from) : ROX_newEmptyString();
}

ROX_EXPORT const RoxTypeInfo* ROX_ROX_String_getTypeInfo() { return &kStringType; }

void AdoptRoxString(ROX_String* string, char* text) {
    Release(string);
    if (!text) return;
    string->constFlag = 0;
    string->text = text;
}
