/*
 * Reads the label and name pairs of event or task properties from a resource and translates
 * between the two by linear search. The pairs are filled in once, during construction, and damaged
 * data leaves the table empty. Types do not come from the resource: TypeOf looks them up in the
 * item class that isEvent_ selects.
 */
#include "client/dialogs/TwFilterPropertyTable.h"

#include "core/items/TwEvent.h"
#include "core/items/TwTask.h"
#include "core/values/TwObjectClass.h"
#include "core/values/TwOptionalType.h"
#include "core/values/TwPropertyDescriptor.h"
#include "core/values/TwResId.h"
#include "platform/tools/diagnostics.h"
#include "platform/tools/resource_body.h"
#include "platform/tools/resource_manager.h"

using binding::UString;

namespace {

UString Wide(const std::string& text) {
    return UString::FromBytes(text, UString::kCharsetUtf8);
}

}  // namespace

TwFilterPropertyTable::TwFilterPropertyTable(bool isEvent) : isEvent_(isEvent) {
    const uint16_t id = isEvent ? kEventTable : kTaskTable;
    const std::string why = Read(TwResId(id).FindBody(tools::kResourceTypePairList));
    if (!why.empty()) {
        tools::Diagnose(tools::DiagnosticLevel::kError, "dialogs",
                        "property list " + std::to_string(id) + " is damaged: " + why);
    }
}

// Reads a body supplied by the caller and hands back the reason for a failure instead of logging
// it. The error pointer may be null; on success it receives an empty string.
TwFilterPropertyTable::TwFilterPropertyTable(bool isEvent, std::span<const uint8_t> body, std::string* error)
    : isEvent_(isEvent) {
    const std::string why = Read(body);
    if (error != nullptr) *error = why;
}

std::string TwFilterPropertyTable::Read(std::span<const uint8_t> body) {
    std::string why = tools::ReadEntryList(
        body, tools::kResourceTypePairListItem, "a labelled property", [this](std::span<const uint8_t> bytes) {
            tools::ResourceBodyReader in(bytes);
            uint16_t flags = 0;
            std::string label, name;
            // The flags say which strings follow, label before name. Flags of 3 read both, 2 reads
            // only a name and leaves the label empty, and 0 reads neither yet still adds an entry.
            // Short-circuiting stops at the first failed read.
            if (!in.Get16(flags) || ((flags & 1) != 0 && !in.GetString(label)) ||
                ((flags & 2) != 0 && !in.GetString(name))) {
                return std::string(in.Why() != nullptr ? in.Why() : "a labelled property is cut short");
            }
            entries_.push_back(Entry{Wide(label), Wide(name)});
            return std::string();
        });
    // Entries read before the damage are dropped too, so the table is never partly filled.
    if (!why.empty()) entries_.clear();
    return why;
}

// The first match wins if a name occurs twice. The result points into entries_ and must not
// outlive the table.
const TwFilterPropertyTable::Entry* TwFilterPropertyTable::FindByName(const UString& name) const {
    for (const Entry& entry : entries_) {
        if (entry.Name == name) return &entry;
    }
    return nullptr;
}

const TwFilterPropertyTable::Entry* TwFilterPropertyTable::FindByLabel(const UString& label) const {
    for (const Entry& entry : entries_) {
        if (entry.Label == label) return &entry;
    }
    return nullptr;
}

// An unknown name gives an empty string, the same result as an entry without a label.
std::string TwFilterPropertyTable::LabelOf(const UString& name) const {
    const Entry* entry = FindByName(name);
    return entry != nullptr ? binding::Narrow(entry->Label) : std::string();
}

UString TwFilterPropertyTable::NameOf(const UString& label) const {
    const Entry* entry = FindByLabel(label);
    return entry != nullptr ? entry->Name : UString();
}

TwObjectClass* TwFilterPropertyTable::ItemClass() const {
    return isEvent_ ? GetTwEventClass() : GetTwTaskClass();
}

TwFilterPropertyTable::TypeInfo TwFilterPropertyTable::TypeOf(const UString& name) const {
    TypeInfo info;
    const TwObjectClass* itemClass = ItemClass();
    const uint16_t handle = itemClass != nullptr ? itemClass->FindProperty(name) : kTwNoProperty;
    const TwPropertyDescriptor* property = itemClass != nullptr ? itemClass->GetPropertyDescriptor(handle) : nullptr;
    // An unknown property or one without a type returns the default info, so callers need to allow
    // for a missing type.
    if (property == nullptr || property->GetType() == nullptr) return info;
    info.Type = property->GetType();
    // An optional type is replaced by its target, one level deep, with IsOptional recording that
    // it was wrapped. Callers can then choose by the underlying type alone.
    if (info.Type->GetKind() == TwNamedObject::kKindOptional) {
        info.IsOptional = true;
        info.Type = static_cast<const TwOptionalType*>(info.Type)->GetTarget();
    }
    return info;
}
