// The runtime's 8-bit string handle. A handle either owns its text or
// borrows it (const flag 1); a null text is never stored: the handle then
// borrows the shared empty text.
#pragma once

#include "rox/RoxTypeInfo.h"

#include <cstdint>

struct ROX_String {
    uint32_t constFlag;
    char* text;  // owned when constFlag is 0
};

ROX_EXPORT ROX_String* ROX_newString(const char* text);
ROX_EXPORT ROX_String* ROX_newConstString(const char* text);
ROX_EXPORT ROX_String* ROX_newEmptyString();
// A borrowed text is shared, an owned one copied.
ROX_EXPORT ROX_String* ROX_duplicateString(const ROX_String* string);
ROX_EXPORT void ROX_deleteString(ROX_String* string);
ROX_EXPORT void ROX_setString(ROX_String* string, const char* text);
ROX_EXPORT void ROX_setConstString(ROX_String* string, const char* text);
ROX_EXPORT const char* ROX_getString(const ROX_String* string);
ROX_EXPORT void ROX_initFunctionROX_String(void* cell, const void* source, int flag, const RoxTypeInfo* type);
ROX_EXPORT const RoxTypeInfo* ROX_ROX_String_getTypeInfo();

// Gives string a text allocated with malloc: the string owns it from now
// on; null makes it the shared empty text.
void AdoptRoxString(ROX_String* string, char* text);
