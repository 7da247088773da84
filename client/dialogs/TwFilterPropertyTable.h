// The properties a filter can test, each with the label a person sees: of
// events (pair list 320, class TwEvent) or of tasks (321, TwTask). The
// filter pages and the condition editor point to one table of their owner.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/binding/ustring.h"

class TwNamedObject;
class TwObjectClass;

class TwFilterPropertyTable {
public:
    static constexpr uint16_t kEventTable = 320;
    static constexpr uint16_t kTaskTable = 321;

    struct Entry {
        binding::UString Label;
        binding::UString Name;
    };
    // A property's value type; an optional property gives its element type.
    struct TypeInfo {
        TwNamedObject* Type = nullptr;
        bool IsOptional = false;
    };

    explicit TwFilterPropertyTable(bool isEvent);
    // Over a list body as stored (tests, fuzzing); a damaged one gives no
    // entries and why in error.
    TwFilterPropertyTable(bool isEvent, std::span<const uint8_t> body, std::string* error = nullptr);

    const Entry* FindByName(const binding::UString& name) const;
    const Entry* FindByLabel(const binding::UString& label) const;
    // Empty when the name, respectively the label, is not in the table.
    std::string LabelOf(const binding::UString& name) const;
    binding::UString NameOf(const binding::UString& label) const;
    // Null type for a name the item class lacks.
    TypeInfo TypeOf(const binding::UString& name) const;

    const std::vector<Entry>& GetEntries() const { return entries_; }
    bool IsEvent() const { return isEvent_; }

private:
    std::string Read(std::span<const uint8_t> body);
    TwObjectClass* ItemClass() const;

    std::vector<Entry> entries_;
    bool isEvent_;
};
