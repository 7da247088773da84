/*
 * Maps type names to content creators in one process-wide list. Both functions reach it through
 * Table(), which builds it at first use, so even a registration made during static initialisation
 * finds a constructed list.
 */
#include "client/session/TwItemTypeTable.h"

#include <vector>

namespace {

struct ItemType {
    TwItemFormContentCreator creator;
    binding::UString typeName;
};

std::vector<ItemType>& Table() {
    static std::vector<ItemType> table;  // GUI thread only
    return table;
}

}  // namespace

void RegisterItemFormContent(const binding::UString& typeName, TwItemFormContentCreator creator) {
    Table().push_back({creator, typeName});
}

TwItemFormContentCreator FindItemFormContent(const binding::UString& typeName) {
    const std::vector<ItemType>& table = Table();
    for (auto it = table.rbegin(); it != table.rend(); ++it) {
        if (it->typeName == typeName) return it->creator;
    }
    return nullptr;
}
