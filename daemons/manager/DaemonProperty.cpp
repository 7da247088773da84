/*
 * Makes typed daemon properties ready for filling: each is reset to one type and name, and a list
 * gets its zeroed elements, whose number is read back from the vector that its type selects.
 */
#include "daemons/manager/DaemonProperty.h"

#include <cstring>

uint32_t DaemonProperty::ElementCount() const {
    switch (type) {
        case kBooleanList:
        case kIntegerList:
            return static_cast<uint32_t>(numbers.size());
        case kTextList:
            return static_cast<uint32_t>(texts.size());
        default:
            return 0;
    }
}

std::vector<DaemonProperty> NewDaemonProperties(size_t count) {
    return std::vector<DaemonProperty>(count);
}

bool SetDaemonProperty(DaemonProperty& property, uint32_t type, std::string_view name, uint32_t count) {
    if (name.size() > DaemonProperty::kMaxName || name.find('\0') != std::string_view::npos) return false;
    property.type = type;
    // Zeroing all 64 bytes first leaves a NUL after even a 63-byte name.
    std::memset(property.name, 0, sizeof property.name);
    std::memcpy(property.name, name.data(), name.size());
    // A property being reused must not carry values of its former type.
    property.value = 0;
    property.text.clear();
    property.numbers.clear();
    property.texts.clear();
    if (type == DaemonProperty::kBooleanList || type == DaemonProperty::kIntegerList) {
        property.numbers.assign(count, 0);
    } else if (type == DaemonProperty::kTextList) {
        property.texts.assign(count, std::string());
    }
    return true;
}
