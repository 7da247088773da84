/*
 * Describes a mapping row twice: as named properties for generic access, and as the columns a list
 * shows. The column fields repeat the property names, so renaming a property means changing both
 * tables.
 */
#include "client/reminders/TwSyncMappingBrowserObject.h"

#include <array>

#include "client/options/TwBrowserConfig.h"
#include "core/values/TwBuiltinTypes.h"

TwStructTable<TwSyncMappingBrowserObject> TwSyncMappingBrowserObject::Properties() {
    using S = TwSyncMappingBrowserObject;
    static constexpr std::array kProperties{
        TwStructMember<&S::PCCategory>(u"PCCategory", &GetUStringType),
        TwStructMember<&S::HHCategory>(u"HHCategory", &GetUStringType),
    };
    return kProperties;
}

void TwSyncMappingBrowserObject::FillConfiguration(TwBrowserConfig& config) {
    static constexpr struct {
        const char16_t* field;
        uint16_t header;
    } kColumns[] = {{u"PCCategory", 360}, {u"HHCategory", 361}};
    config.AutoSize = 1;
    config.Columns.Clear();
    for (const auto& row : kColumns) {
        // Taken before Append raises the count, so the two columns get positions 0 and 1.
        const uint16_t position = config.Columns.Count();
        TwBrowserColumnConfig* column = config.Columns.Append();
        // A failed append ends the filling and leaves the columns made so far.
        if (column == nullptr) return;
        column->Position = position;
        column->Field = binding::UString(row.field);
        column->Header = row.header;
        column->Width = 100.0;
        column->DisplayType = TwColumnDisplay::kEditText;
        column->Sortable = 0;
    }
}
