/*
 * Turns one typed value into display text by first unwrapping an optional and then choosing a
 * branch by the address of its type descriptor. Strings are copied, codes go through the
 * property's code table, and dates and times use the application's international settings.
 * WithoutSeconds trims the time pattern before a date-time is formatted. Types without a branch
 * leave the text empty.
 */
#include "client/session/FormatValueForDisplay.h"

#include <string>

#include "client/session/TwPropertyValueTexts.h"
#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwNamedObject.h"
#include "core/values/TwOptionalType.h"
#include "core/values/TwSequenceType.h"
#include "core/values/TwValueList.h"
#include "platform/gui/international.h"
#include "platform/gui/settings.h"
#include "platform/tools/date_time.h"
#include "platform/tools/string.h"

namespace {

constexpr char16_t kDateTimeSeparator[] = u" / ";

// The short time pattern of some locales (the C locale's among them) shows
// seconds; a display text never does. Drops the seconds field and the
// separator before it, leaving quoted text alone.
std::string WithoutSeconds(const std::string& pattern) {
    // With "h:mm:ss tt", out holds "h:mm:" when the first s comes; cutting back to fieldEnd 4
    // gives "h:mm", the second s is skipped and " tt" follows, so the result is "h:mm tt".
    std::string out;
    size_t fieldEnd = 0;  // where the text after the last other field starts
    bool quoted = false;
    for (size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c == '\'') quoted = !quoted;
        if (!quoted && c == 's') {
            out.erase(fieldEnd);
            while (i + 1 < pattern.size() && pattern[i + 1] == 's') ++i;
            continue;
        }
        out += c;
        // Just hour and minute letters move the mark, so a separator copied after them can still
        // be cut when the seconds come.
        if (!quoted && (c == 'h' || c == 'H' || c == 'm')) fieldEnd = out.size();
    }
    return out;
}

}  // namespace

void FormatValueForDisplay(binding::UString& text, const binding::UString& className,
                           const binding::UString& propertyName, const TwValueHolder& value) {
    text = binding::UString();
    TwValueHolder held;
    UnwrapOptional(value, held);
    const TwNamedObject* type = held.GetType();
    // An unset optional ends here, with the text already emptied.
    if (type == nullptr || !held.HasValue()) return;

    if (type == GetStringType()) {
        text = binding::Wide(static_cast<const tools::String*>(held.GetValue())->view());
    } else if (type == GetUStringType()) {
        (void)ExtractUString(held, text);
    } else if (type == GetSplitUStringType()) {
        (void)ExtractSplitUString(held, text);
    } else if (type == GetUInt16Type()) {
        uint16_t code = 0;
        (void)ExtractUInt16(held, code);
        // A code is shown by name where the property has a table; without one, 7 becomes "7".
        if (TwPropertyValueTexts::FindPropertyCodeTable(className, propertyName) != nullptr) {
            TwPropertyValueTexts::GetPropertyCodeText(text, className, propertyName, code);
        } else {
            text = binding::Wide(std::to_string(code));
        }
    } else if (type == GetDateTimeType()) {
        tools::DateTime at;
        (void)ExtractDateTime(held, at);
        const gui::International international = gui::Settings::GetInternational();
        text = binding::Wide(international.FormatDate(at.GetDate(), false))
                   .Concat(kDateTimeSeparator)
                   .Concat(binding::Wide(
                       international.Format(WithoutSeconds(international.shortTimePattern), {}, at.GetTime())));
    } else if (type == GetDateType()) {
        tools::Date date;
        (void)ExtractDate(held, date);
        text = binding::Wide(gui::Settings::GetInternational().FormatDate(date, false));
    } else if (type->GetKind() == TwNamedObject::kKindSequence) {
        // The cast relies on the kind check: a sequence type's value is held as a TwValueList.
        JoinObjectTitles(type, *static_cast<const TwValueList*>(held.GetValue()), text);
    }
}
