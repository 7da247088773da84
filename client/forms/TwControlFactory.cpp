#include "client/forms/TwControlFactory.h"

#include <vector>

#include "client/forms/FmxCellControl.h"
#include "client/forms/FmxGroupBoxControl.h"
#include "client/forms/FmxTabPageControl.h"
#include "client/forms/FmxTableControl.h"
#include "client/forms/FmxTopWindowControl.h"
#include "client/forms/FmxZOrderControl.h"

namespace {

struct Entry {
    uint16_t type;
    FmxControlCreator creator;
};

// GUI thread: filled at start, read afterwards.
std::vector<Entry>& Table() {
    static std::vector<Entry> table;
    return table;
}

}  // namespace

void TwControlFactory::Register(uint16_t type, FmxControlCreator creator) {
    Table().push_back({type, creator});
}

std::unique_ptr<FmxControl> TwControlFactory::Create(FmxControl* parent, FmxControlList& list,
                                                     FmxControlHandler* handler, const TwResId& id) {
    const uint16_t key = id.type != TwResId::kTypeNotGiven ? id.type : id.classType;
    const auto& table = Table();
    for (auto it = table.rbegin(); it != table.rend(); ++it) {
        if (it->type == key) return it->creator(parent, list, handler, id);
    }
    return nullptr;
}

void RegisterFormControlCreators() {
    // The start routine's order: 411, 401, 410, 403, 413, 406, 407, 408, 405,
    // 421, 414, 415, 417, 422-425, 428, 427, 429, 431, 430, 432.
    static constexpr struct {
        uint16_t type;
        FmxControlCreator creator;
    } kCreators[] = {
        {411, &TwControlFactory::Creator<FmxGroupBoxControl>},
        {410, &TwControlFactory::Creator<FmxCellControl>},
        {406, &TwControlFactory::Creator<FmxTabPageControl>},
        {405, &TwControlFactory::Creator<FmxTableControl>},
        {421, &TwControlFactory::Creator<FmxTopWindowControl>},
        {427, &TwControlFactory::Creator<FmxZOrderControl>},
    };
    for (const auto& c : kCreators) TwControlFactory::Register(c.type, c.creator);
}
