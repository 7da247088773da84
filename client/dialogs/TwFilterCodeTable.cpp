/*
 * Reads a list of coded texts from a resource body into a vector and finds entries by text or by
 * code. Both constructors go through Read, which keeps the whole list or none of it, so a table
 * built from damaged bytes is empty and its lookups return null.
 */
#include "client/dialogs/TwFilterCodeTable.h"

#include "core/values/TwResId.h"
#include "platform/tools/diagnostics.h"
#include "platform/tools/resource_body.h"
#include "platform/tools/resource_manager.h"

TwFilterCodeTable::TwFilterCodeTable(uint16_t resourceId) {
    const std::string why = Read(TwResId(resourceId).FindBody(tools::kResourceTypeCodeList));
    if (!why.empty()) {
        tools::Diagnose(tools::DiagnosticLevel::kError, "dialogs",
                        "code list " + std::to_string(resourceId) + " is damaged: " + why);
    }
}

TwFilterCodeTable::TwFilterCodeTable(std::span<const uint8_t> body, std::string* error) {
    const std::string why = Read(body);
    if (error != nullptr) *error = why;
}

std::string TwFilterCodeTable::Read(std::span<const uint8_t> body) {
    std::string why = tools::ReadEntryList(
        body, tools::kResourceTypeCodeListItem, "a coded text", [this](std::span<const uint8_t> bytes) {
            tools::ResourceBodyReader in(bytes);
            uint16_t flags = 0;
            Entry entry;
            // Bit 0 of the flags announces a text and bit 1 a code, in that order; a part not
            // announced keeps its default, an empty text or code 0.
            if (!in.Get16(flags) || ((flags & 1) != 0 && !in.GetString(entry.Text)) ||
                ((flags & 2) != 0 && !in.Get16(entry.Code))) {
                return std::string(in.Why() != nullptr ? in.Why() : "a coded text is cut short");
            }
            // Count() narrows the size to 16 bits: 65,536 entries would be counted as 0.
            if (entries_.size() >= 0xFFFF) return std::string("more than 65,535 coded texts");
            entries_.push_back(std::move(entry));
            return std::string();
        });
    // Entries read before the damage go too.
    if (!why.empty()) entries_.clear();
    return why;
}

const TwFilterCodeTable::Entry* TwFilterCodeTable::FindText(std::string_view text) const {
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
        if (it->Text == text) return &*it;
    }
    return nullptr;
}

const TwFilterCodeTable::Entry* TwFilterCodeTable::FindCode(uint16_t code) const {
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
        if (it->Code == code) return &*it;
    }
    return nullptr;
}
