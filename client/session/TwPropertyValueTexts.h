// Display texts of stored property values and back, the allowed values of a
// property, the category colour list kept in step with a user's categories,
// and an item's title and description for scripting. Coded properties read
// the library's code tables; time zones, users and resources are read by one
// query each through a data view; configured servers come from the session's
// configuration. A property name may carry a leading "!", which is dropped.
// GUI thread.
#pragma once

#include <cstdint>
#include <vector>

#include "client/options/TwViewCategoryColorList.h"
#include "client/session/TwDefaultDataViewSource.h"
#include "core/remote/TwResourceCodeTable.h"
#include "core/remote/TwResourcePairTable.h"
#include "core/remote/XRemoteScheduleDataView.h"
#include "core/values/TwObject.h"
#include "platform/binding/any.h"
#include "platform/binding/reference.h"
#include "platform/binding/ustring.h"

class TwPropertyValueTexts {
public:
    using UString = binding::UString;
    using DataView = binding::Reference<XRemoteScheduleDataView>;

    // The category colours by list position; later positions get kBlack.
    static constexpr uint32_t kPalette[16] = {0xFF0000, 0xFF00FF, 0xFFFF00, 0x00FF00, 0x000080, 0x0000FF,
                                              0x00FFFF, 0x008080, 0x008000, 0x808000, 0x000000, 0x808080,
                                              0xC0C0C0, 0xFFFFFF, 0x800080, 0x800000};
    static constexpr uint32_t kBlack = 0x000000;
    static constexpr uint16_t kNoCode = 0xFFFF;

    // The source of the time zones' view; not owned, null removes it.
    static void SetDefaultDataViewSource(TwDefaultDataViewSource* source);
    // The source installed now; null when none.
    static TwDefaultDataViewSource* GetDefaultDataViewSource();

    // The code table of the property, preferring one of the class; null when
    // none.
    static const TwResourceCodeTable* FindPropertyCodeTable(const UString& className, const UString& property);
    // The pair table of "Task", "Event" or "Participant" (exact); null otherwise.
    static const TwResourcePairTable* GetItemKindNameTable(const UString& kind);
    // The first text of the pair whose second is key; "Not found" without one.
    static void FindItemKindPairFirst(UString& out, const UString& key, const UString& kind);
    // The second text of the pair whose first is key; "Not found" without one.
    static void FindItemKindPairSecond(UString& out, const UString& key, const UString& kind);

    // The display name of a code; "Not found" without a table or code.
    static void GetPropertyCodeText(UString& out, const UString& className, const UString& property, uint16_t code);
    // The code of a display name; kNoCode without a table, 0 for a name the
    // table does not list.
    static uint16_t GetPropertyCodeFromText(const UString& className, const UString& property, const UString& text);

    // The display texts of the property's allowed values, in the order of
    // their source. Query failures reach the caller.
    static void GetPropertyValueTexts(std::vector<UString>& out, const DataView& view, const UString& className,
                                      const UString& property, const UString& userUid);
    // The display text of a stored value; empty when nothing matches and for
    // coded properties.
    static void GetPropertyValueText(UString& out, const DataView& view, const UString& className,
                                     const UString& property, const UString& value);
    // The stored value of a display text; empty when nothing matches and for
    // coded properties.
    static void GetPropertyValueFromText(UString& out, const DataView& view, const UString& className,
                                         const UString& property, const UString& text);

    // Drops the entries of categories the user no longer has, then appends
    // the user's new categories, last first, each with the palette colour of
    // the list's length.
    static void SyncCategoryColorList(const UString& userUid, TwViewCategoryColorList& list, const DataView& view);

    // A sequence of the item's Title and Description as property values.
    static void GetItemTitleAndDescription(binding::Any& out, const TwObject& item);

    // The user's categories in stored order; empty without a view or user.
    static std::vector<UString> ReadUserCategories(const DataView& view, const UString& userUid);
};
