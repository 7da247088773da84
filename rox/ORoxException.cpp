/*
 * Holds what the exception types share: an owned name string, released with the object, and
 * MarshalField, which the types' marshal functions call for each string field.
 */
#include "rox/ORoxException.h"

#include "rox/RoxRequest.h"
#include "rox/RoxValueMarshal.h"

ORoxException::ORoxException(const char* text) : name(ROX_newString(text)) {}

ORoxException::ORoxException(const ORoxException& other) : name(ROX_newString(ROX_getString(other.name))) {}

ORoxException::~ORoxException() { ROX_deleteString(name); }

void ORoxException::MarshalField(ROX_String** field, RoxRequest* request, int direction) {
    if (!request) RoxThrowMarshalError();
    if (direction != 0) {
        marshalString(request->parameterStream, ROX_getString(*field));
        return;
    }
    // Read before the field is touched, so a failing read leaves the old string in place.
    char* text = unmarshalString(request->parameterStream);
    if (!*field) *field = ROX_newEmptyString();
    AdoptRoxString(*field, text);
}
