/*
 * Reads an address-book row through a table of fields and columns. The constructor lists the known
 * fields with empty columns, cuts the mapping text at its semicolons and fills in the columns;
 * GetValue then looks the field up and asks the row for that column. GetBool and GetString build
 * on GetValue and fall back when the value has another type.
 */
#include "core/remote/TwABMappedRecord.h"

#include <string_view>
#include <vector>

#include "platform/binding/exceptions.h"
#include "platform/binding/type_description.h"

TwABMappedRecord::TwABMappedRecord(const binding::UString& mappingText, const char16_t* const* fields,
                                   binding::Reference<binding::XPropertyAccessor> record)
    : record_(std::move(record)) {
    for (const char16_t* const* f = fields; f != nullptr && *f != nullptr; ++f) {
        // Inserting at Count() appends; the first failure ends the list, and the fields after it
        // then count as unknown.
        if (!mapping_.Insert(TwABMapping{binding::UString(*f), binding::UString()}, mapping_.Count())) break;
    }
    std::vector<std::u16string_view> tokens;
    const std::u16string_view text = mappingText.View();
    // "A:X;B:Y;" gives "A:X", "B:Y" and an empty token, since the rest after the last semicolon is
    // taken too; an empty text gives one empty token.
    for (size_t start = 0;;) {
        const size_t end = text.find(u';', start);
        tokens.push_back(text.substr(start, end == std::u16string_view::npos ? end : end - start));
        if (end == std::u16string_view::npos) break;
        start = end + 1;
    }
    // Last token first, so the one nearer the front of the text is set last.
    for (auto t = tokens.rbegin(); t != tokens.rend(); ++t) {
        const size_t colon = t->find(u':');
        const binding::UString field(t->substr(0, colon));
        std::u16string_view column;
        if (colon != std::u16string_view::npos) {
            column = t->substr(colon + 1);
            // Text after a second colon is dropped: "A:X:Y" maps A to X. A token without a colon
            // sets an empty column, so "A;A:X" leaves A unmapped.
            column = column.substr(0, column.find(u':'));
        }
        for (uint16_t i = mapping_.Count(); i-- > 0;) {
            TwABMapping* entry = mapping_.GetAt(i);
            if (entry->field == field) entry->column = binding::UString(column);
        }
    }
}

binding::Any TwABMappedRecord::GetValue(const binding::UString& field) const {
    binding::Any kept;
    if (!record_) return kept;
    // Does not stop at a match, so for a field listed twice the entry nearer the front gives the
    // value. A column the row does not know ends the search and keeps what was read before.
    for (uint16_t i = mapping_.Count(); i-- > 0;) {
        const TwABMapping* entry = mapping_.GetAt(i);
        if (entry->field != field) continue;
        try {
            kept = record_->GetPropertyValue(entry->column);
        } catch (const binding::UnknownPropertyException&) {
            break;
        }
    }
    return kept;
}

bool TwABMappedRecord::GetBool(const binding::UString& field, bool defaultValue) const {
    const binding::Any value = GetValue(field);
    if (const bool* b = value.ValueAs<bool>(binding::BooleanType())) return *b;
    return defaultValue;
}

binding::UString TwABMappedRecord::GetString(const binding::UString& field) const {
    const binding::Any value = GetValue(field);
    if (const binding::UString* s = value.ValueAs<binding::UString>(binding::StringType())) return *s;
    return binding::UString();
}

binding::UString TwABMappedRecord::GetColumn(const binding::UString& field) const {
    for (uint16_t i = 0; i < mapping_.Count(); ++i) {
        const TwABMapping* entry = mapping_.GetAt(i);
        if (entry->field == field) return entry->column;
    }
    return binding::UString();
}
