/*
 * Keeps a table of creator functions by type number and builds a control with the one that matches
 * a resource id. RegisterFormControlCreators fills the table and has to run before Create can find
 * a form control class. Its creators are instances of the Creator template, which constructs the
 * control with its record read and hands back null when the record is not sound.
 */
#include "client/forms/TwControlFactory.h"

#include <vector>

#include "client/forms/FmxCellControl.h"
#include "client/forms/FmxCheckBoxControl.h"
#include "client/forms/FmxComboBoxControl.h"
#include "client/forms/FmxDateControl.h"
#include "client/forms/FmxEditControl.h"
#include "client/forms/FmxEditEngineControl.h"
#include "client/forms/FmxFixedImageControl.h"
#include "client/forms/FmxFixedLineControl.h"
#include "client/forms/FmxFixedTextControl.h"
#include "client/forms/FmxGenericControl.h"
#include "client/forms/FmxGroupBoxControl.h"
#include "client/forms/FmxHTabControl.h"
#include "client/forms/FmxImageButtonControl.h"
#include "client/forms/FmxListBoxControl.h"
#include "client/forms/FmxNumericControl.h"
#include "client/forms/FmxPushButtonControl.h"
#include "client/forms/FmxRadioButtonControl.h"
#include "client/forms/FmxTabControl.h"
#include "client/forms/FmxTabPageControl.h"
#include "client/forms/FmxTableControl.h"
#include "client/forms/FmxTimeControl.h"
#include "client/forms/FmxTopWindowControl.h"
#include "client/forms/FmxZOrderControl.h"

namespace {

struct Entry {
    uint16_t type;
    FmxControlCreator creator;
};

// GUI thread: filled at start, read afterwards.
std::vector<Entry>& Table() {
    // Being local to the function, the table is built on first use, so a registration made during
    // static initialization finds it ready.
    static std::vector<Entry> table;
    return table;
}

}  // namespace

void TwControlFactory::Register(uint16_t type, FmxControlCreator creator) {
    // Nothing checks for a type that is already present: the older entry stays in the table, and
    // GetRegisteredTypes then lists the type twice.
    Table().push_back({type, creator});
}

std::vector<uint16_t> TwControlFactory::GetRegisteredTypes() {
    std::vector<uint16_t> types;
    for (const Entry& entry : Table()) types.push_back(entry.type);
    return types;
}

std::unique_ptr<FmxControl> TwControlFactory::Create(FmxControl* parent, FmxControlList& list,
                                                     FmxControlHandler* handler, const TwResId& id) {
    // The class type counts only when the id carries no resource type of its own.
    const uint16_t key = id.type != TwResId::kTypeNotGiven ? id.type : id.classType;
    const auto& table = Table();
    // Walking backwards is what lets a later registration win: if 427 is registered again after
    // the start, the newer entry is met first.
    for (auto it = table.rbegin(); it != table.rend(); ++it) {
        // A null from the creator is returned as it is, without trying an older entry. Null alone
        // therefore does not tell a damaged record from an unknown type.
        if (it->type == key) return it->creator(parent, list, handler, id);
    }
    return nullptr;
}

void RegisterFormControlCreators() {
    // The start routine's order: 411, 401, 410, 403, 413, 406, 407, 408, 405,
    // 421, 414, 415, 417, 422-425, 428, 427, 429, 431, 430, 432.
    static constexpr struct {
        // Create compares these numbers with the type in the id, so they have to agree with the
        // classes beside them; 427, for example, is also FmxZOrderControl::kType.
        uint16_t type;
        FmxControlCreator creator;
    } kCreators[] = {
        {411, &TwControlFactory::Creator<FmxGroupBoxControl>},
        {401, &TwControlFactory::Creator<FmxFixedTextControl>},
        {410, &TwControlFactory::Creator<FmxCellControl>},
        {403, &TwControlFactory::Creator<FmxEditControl>},
        {413, &TwControlFactory::Creator<FmxPushButtonControl>},
        {406, &TwControlFactory::Creator<FmxTabPageControl>},
        {407, &TwControlFactory::Creator<FmxTabControl>},
        {408, &TwControlFactory::Creator<FmxHTabControl>},
        {405, &TwControlFactory::Creator<FmxTableControl>},
        {421, &TwControlFactory::Creator<FmxTopWindowControl>},
        {414, &TwControlFactory::Creator<FmxCheckBoxControl>},
        {415, &TwControlFactory::Creator<FmxRadioButtonControl>},
        {417, &TwControlFactory::Creator<FmxListBoxControl>},
        {422, &TwControlFactory::Creator<FmxDateControl>},
        {423, &TwControlFactory::Creator<FmxTimeControl>},
        {424, &TwControlFactory::Creator<FmxEditEngineControl>},
        {425, &TwControlFactory::Creator<FmxFixedLineControl>},
        {428, &TwControlFactory::Creator<FmxGenericControl>},
        {427, &TwControlFactory::Creator<FmxZOrderControl>},
        {429, &TwControlFactory::Creator<FmxNumericControl>},
        {431, &TwControlFactory::Creator<FmxComboBoxControl>},
        {430, &TwControlFactory::Creator<FmxFixedImageControl>},
        {432, &TwControlFactory::Creator<FmxImageButtonControl>},
    };
    // The array order becomes the order GetRegisteredTypes reports. A second call would append the
    // whole set again.
    for (const auto& c : kCreators) TwControlFactory::Register(c.type, c.creator);
}
