// A field for a signed 32-bit number between a minimum and a maximum (the
// whole range at first). The program's values and the user's entries
// outside the range are refused; nothing wraps.
#pragma once

#include <cstdint>

#include "platform/gui/field.h"

namespace gui {

class NumericField : public Field {
public:
    NumericField() = default;
    static NumericField Create(const Window& parent, uint32_t style);
    // A handle on window when it is a numeric field; empty otherwise.
    static NumericField From(const Window& window);

    // A bound beyond the other moves the other along; the value stays as it is.
    void SetMin(int32_t minimum);
    void SetMax(int32_t maximum);
    int32_t GetMin() const;
    int32_t GetMax() const;

    // False (and the field unchanged) when value lies outside the range.
    [[nodiscard]] bool SetValue(int32_t value);
    // 0 when the field is empty.
    int32_t GetValue() const;

private:
    explicit NumericField(const Window& window) : Field(window) {}
};

}  // namespace gui
