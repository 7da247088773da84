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
    if (body.empty()) return;
    tools::ResourceBodyReader in(body);
    uint16_t flags = 0, count = 0;
    if (in.Get16(flags) && (flags & 1) != 0 && in.Get16(count)) {
        for (uint16_t i = 0; i < count; ++i) {
            uint16_t type = 0;
            std::span<const uint8_t> entry;
            if (!in.GetEntry(type, entry)) break;
            if (type != TwResourceCodeTable::kOwnType) {
                loadError_ = "an entry of type " + std::to_string(type) + " where a code table belongs";
                break;
            }
            auto table = std::make_unique<TwResourceCodeTable>(entry, manager);
            if (!table->GetLoadError().empty()) {
                loadError_ = table->GetLoadError();
                break;
            }
            tables_.push_back(std::move(table));
        }
    }
    if (loadError_.empty() && in.Failed()) loadError_ = in.Why();
    if (!loadError_.empty()) tables_.clear();
}

const TwResourceCodeTable* TwResourceCodeTableSet::FindByPattern(const binding::UString& hint,
                                                                 const binding::UString& text) const {
    std::string name = binding::Narrow(text);
    if (!name.empty() && name[0] == '!') name.erase(0, 1);
    const auto matches = [&](const TwResourceCodeTable& t) {
        return tools::WildcardMatch(binding::Narrow(t.Pattern), name);
    };
    if (!hint.IsEmpty()) {
        const std::u16string_view wanted = hint.View();
        for (auto it = tables_.rbegin(); it != tables_.rend(); ++it) {
            if ((*it)->Name.View().find(wanted) != std::u16string_view::npos && matches(**it)) return it->get();
        }
    }
    for (auto it = tables_.rbegin(); it != tables_.rend(); ++it) {
        if ((*it)->Name.IsEmpty() && matches(**it)) return it->get();
    }
    return nullptr;
}

void TwResourceCodeTableSet::DeleteRange(uint16_t start, uint16_t count) {
    if (count == 0 || start >= tables_.size()) return;
    const size_t end = std::min<size_t>(tables_.size(), size_t{start} + count);
    tables_.erase(tables_.begin() + start, tables_.begin() + static_cast<std::ptrdiff_t>(end));
}
