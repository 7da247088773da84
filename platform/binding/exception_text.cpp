/*
 * Chooses the text in steps: the exception's own message, then the table row for its exact type
 * name, then one shared text for system exceptions without a row, and last a general text.
 */
#include "platform/binding/exception_text.h"

#include <iterator>
#include <string_view>

namespace binding {

namespace {

struct ClassText {
    const char16_t* typeName;
    const char* text;
};

// By the most derived class; a class not listed falls back to its base's.
constexpr ClassText kClassTexts[] = {
    {AccessDeniedException::kTypeName, "access denied"},
    {ContainerNotExistsException::kTypeName, "the calendar or list does not exist"},
    {InvalidValueException::kTypeName, "a value was refused as invalid"},
    {IllegalArgumentException::kTypeName, "an argument was refused as invalid"},
    {UnknownPropertyException::kTypeName, "an unknown property was named"},
    {ObjectDisposedException::kTypeName, "the object is no longer there"},
    {IndexOutOfBoundsException::kTypeName, "an index was out of range"},
    {DatabaseException::kTypeName, "the storage failed"},
    {IncompatibleProtocolException::kTypeName, "the other side speaks another protocol version"},
    {PropertyVetoException::kTypeName, "the change was vetoed"},
    {RbSystemException::kTypeName, "the call failed, or the connection broke"},
};

// Reached, for example, by a WrappedTargetException without a message: it has no row and is not a
// system exception.
constexpr char kUnknownText[] = "an error without a description";

}  // namespace

std::string ReasonText(const Exception& error) {
    if (!error.Message().IsEmpty()) return Narrow(error.Message());
    const std::u16string_view type = error.TypeName();
    for (const ClassText& row : kClassTexts) {
        // Compares characters, not pointers, because type is a string view.
        if (type == row.typeName) return row.text;
    }
    // Takes the last row by position, so RbSystemException must stay last in the table.
    if (dynamic_cast<const RbSystemException*>(&error) != nullptr) return kClassTexts[std::size(kClassTexts) - 1].text;
    return kUnknownText;
}

}  // namespace binding
