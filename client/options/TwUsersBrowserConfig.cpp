/*
 * Gives the users list its default columns, sized and titled from a constant table, and filters
 * password columns out of layouts that come from elsewhere.
 */
#include "client/options/TwUsersBrowserConfig.h"

#include <array>

#include "client/options/RegisterOptionClasses.h"

namespace {

using Column = TwBrowserColumnDefault;

constexpr std::array kColumns{
    Column{u"IsAdministrator", TwUsersBrowserConfig::kAdministratorTitle, 50, TwColumnDisplay::kCheck, 0},
    Column{u"Name", TwUsersBrowserConfig::kNameTitle, 150, TwColumnDisplay::kText, 0},
    Column{u"Login", TwUsersBrowserConfig::kLoginTitle, 50, TwColumnDisplay::kText, 0},
};

}  // namespace

TwUsersBrowserConfig::TwUsersBrowserConfig() { SetDefaults(u"Name", u"Name", kColumns); }

TwStructTable<TwUsersBrowserConfig> TwUsersBrowserConfig::Properties() { return {}; }

TwObjectClass* TwUsersBrowserConfig::StaticDescriptor() { return GetRegisteredOptionClass<TwUsersBrowserConfig>(); }

void TwUsersBrowserConfig::AssignByName(const TwObject& other) {
    // The copy comes first because it can bring a password column in with it.
    TwBrowserConfig::AssignByName(other);
    DropPasswordColumns();
}

void TwUsersBrowserConfig::DropPasswordColumns() {
    const binding::UString password(kPasswordField);
    // Runs from the end so that a removal shifts no entry still to be checked. Position is saved
    // before Remove, as column is not usable afterwards. With Name 0, Password 1 and Login 2,
    // Login moves to 1.
    for (uint16_t i = Columns.Count(); i > 0; --i) {
        const TwBrowserColumnConfig* column = Columns.At(i - 1);
        if (column->Field != password) continue;
        const uint16_t position = column->Position;
        Columns.Remove(i - 1);
        for (uint16_t j = 0; j < Columns.Count(); ++j) {
            TwBrowserColumnConfig* other = Columns.At(j);
            if (other->Position > position) --other->Position;
        }
    }
}
