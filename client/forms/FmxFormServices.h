// What forms need of the client session, which runs form dialogs and so
// stands above them: help ids, the display texts of property values and the
// first weekday. The session installs one implementation at start (tests
// install fakes); without one, help ids are 0, text lists are empty and
// codes are not found.
#pragma once

#include <cstdint>
#include <vector>

#include "core/values/TwValueHolder.h"
#include "platform/binding/reference.h"
#include "platform/binding/ustring.h"

class FmxFormServices {
public:
    // The data view a translator asks about; opaque to forms.
    using DataView = binding::Reference<binding::XInterface>;

    virtual ~FmxFormServices() = default;

    // Not owned; it must stay while installed. Null removes it. GUI thread.
    static void Install(FmxFormServices* services);
    static FmxFormServices* Get();

    // The help id of a help key; 0 when the key is unknown.
    virtual uint16_t LookupHelpId(const binding::UString& key) = 0;
    // The first day of the week, counted from 1.
    virtual uint16_t GetFirstWeekDay() = 0;

    // The display texts of the allowed values of a property.
    virtual void GetPropertyValueTexts(std::vector<binding::UString>& out, const DataView& dataView,
                                       const binding::UString& className, const binding::UString& property,
                                       const binding::UString& userId) = 0;
    virtual void GetPropertyCodeText(binding::UString& out, const DataView& dataView,
                                     const binding::UString& className, const binding::UString& property,
                                     uint16_t code) = 0;
    // 0xFFFF when the text names no code.
    virtual uint16_t GetPropertyCodeFromText(const DataView& dataView, const binding::UString& className,
                                             const binding::UString& property, const binding::UString& text) = 0;
    virtual void GetPropertyValueText(binding::UString& out, const DataView& dataView,
                                      const binding::UString& className, const binding::UString& property,
                                      const TwValueHolder& value, const binding::UString& userId) = 0;
    virtual void GetPropertyValueFromText(TwValueHolder& out, const DataView& dataView,
                                          const binding::UString& className, const binding::UString& property,
                                          const binding::UString& text, const binding::UString& userId) = 0;
};
