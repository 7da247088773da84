/*
 * Holds a list of code tables read from one resource and picks the table that fits a property's
 * name and a class hint. Read builds each entry into a TwResourceCodeTable and keeps either all of
 * them or none. FindByPattern searches from the end, so later tables override earlier ones, and
 * the pointer it returns stays owned by the set.
 */
#include "core/remote/TwResourceCodeTableSet.h"

#include "platform/tools/diagnostics.h"
#include "platform/tools/resource_body.h"
#include "platform/tools/wildcard.h"

TwResourceCodeTableSet::TwResourceCodeTableSet(const TwResId& id) {
    Read(id.FindBody(kOwnType), id.manager);
    if (!loadError_.empty()) {
        tools::Diagnose(tools::DiagnosticLevel::kError, "resources",
                        "code tables " + std::to_string(id.number) + " are damaged: " + loadError_);
    }
}

TwResourceCodeTableSet::TwResourceCodeTableSet(std::span<const uint8_t> body, tools::ResourceManager* manager) {
    Read(body, manager);
}

void TwResourceCodeTableSet::Read(std::span<const uint8_t> body, tools::ResourceManager* manager) {
    loadError_ = tools::ReadEntryList(body, TwResourceCodeTable::kOwnType, "a code table",
                                      [&](std::span<const uint8_t> entry) {
                                          // The entry's table records its own damage without
                                          // reporting it; handing that text back lets it become
                                          // the set's error, and an empty text means the entry was
                                          // good.
                                          auto table = std::make_unique<TwResourceCodeTable>(entry, manager);
                                          std::string why = table->GetLoadError();
                                          if (why.empty()) tables_.push_back(std::move(table));
                                          return why;
                                      });
    // Tables read before the damaged entry are dropped too, so no partial set is ever searched.
    if (!loadError_.empty()) tables_.clear();
}

const TwResourceCodeTable* TwResourceCodeTableSet::FindByPattern(const binding::UString& hint,
                                                                 const binding::UString& text) const {
    std::string name = binding::Narrow(text);
    // One leading exclamation mark is not part of the name to match: "!Size" is looked up as
    // "Size".
    if (!name.empty() && name[0] == '!') name.erase(0, 1);
    const auto matches = [&](const TwResourceCodeTable& t) {
        return tools::WildcardMatch(binding::Narrow(t.Pattern), name);
    };
    // Tables naming the class come before the general ones, wherever they stand in the list. The
    // hint need only be part of the Name, so "Item" fits "ItemList". An empty hint must skip this
    // pass, as it would be found in every Name.
    if (!hint.IsEmpty()) {
        const std::u16string_view wanted = hint.View();
        for (auto it = tables_.rbegin(); it != tables_.rend(); ++it) {
            if ((*it)->Name.View().find(wanted) != std::u16string_view::npos && matches(**it)) return it->get();
        }
    }
    // Only tables without a Name are left to try; one made for another class is never returned,
    // even if its pattern matches.
    for (auto it = tables_.rbegin(); it != tables_.rend(); ++it) {
        if ((*it)->Name.IsEmpty() && matches(**it)) return it->get();
    }
    return nullptr;
}

void TwResourceCodeTableSet::DeleteRange(uint16_t start, uint16_t count) {
    if (count == 0 || start >= tables_.size()) return;
    // The end is clamped to the list, so a count that is too large removes everything from start
    // on.
    const size_t end = std::min<size_t>(tables_.size(), size_t{start} + count);
    tables_.erase(tables_.begin() + start, tables_.begin() + static_cast<std::ptrdiff_t>(end));
}
