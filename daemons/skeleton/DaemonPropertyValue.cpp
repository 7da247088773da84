/*
 * Builds named boolean, integer and text values and converts them to and from DaemonProperty.
 * Booleans and integers share the number field, and type decides which field counts.
 */
#include "daemons/skeleton/DaemonPropertyValue.h"

DaemonPropertyValue DaemonPropertyValue::Boolean(std::string_view name, bool value) {
    return {std::string(name), DaemonProperty::kBoolean, value ? 1u : 0u, {}};
}

DaemonPropertyValue DaemonPropertyValue::Number(std::string_view name, uint32_t value) {
    return {std::string(name), DaemonProperty::kInteger, value, {}};
}

DaemonPropertyValue DaemonPropertyValue::String(std::string_view name, std::string_view value) {
    return {std::string(name), DaemonProperty::kText, 0, std::string(value)};
}

bool DaemonPropertyValue::ToProperty(DaemonProperty& out) const {
    // Cleared first, so that nothing of the caller's former property is left behind.
    out = DaemonProperty{};
    if (!SetDaemonProperty(out, type, name)) return false;
    if (type == DaemonProperty::kText) {
        out.text = text;
    } else {
        // A boolean is brought to 0 or 1, so 7 becomes 1; an integer 7 stays 7.
        out.value = type == DaemonProperty::kBoolean ? (number != 0 ? 1u : 0u) : number;
    }
    return true;
}

// A list property passes on its name and type only, as one number cannot hold it.
DaemonPropertyValue DaemonPropertyValue::FromProperty(const DaemonProperty& property) {
    DaemonPropertyValue value;
    value.name = property.name;
    value.type = property.type;
    if (property.type == DaemonProperty::kText) {
        value.text = property.text;
    } else if (!property.IsList()) {
        value.number = property.value;
    }
    return value;
}
