/*
 * Turns a filled-in user record into a single insert change and sends it through the remote data
 * view. BuildNewUserInsert prepares the change without touching the server, and InsertNewUser adds
 * the container to update.
 */
#include "client/explorer/InsertNewUser.h"

#include "core/remote/XRemoteScheduleDataView.h"
#include "core/values/ItemPropertyNames.h"
#include "core/values/TwPropertyLists.h"
#include "core/values/TwPropertyValue.h"
#include "core/values/TwValueHolder.h"

namespace {

using binding::UString;

constexpr const auto& kResources = item_names::kResourcesContainer;

void AppendFlag(TwPropertyValueList& values, const char16_t* name, uint8_t flag) {
    // A flag that differs from the default is already in the list, so a second entry under its
    // name is avoided.
    if (FindPropertyValueByName(values, UString(name)) != nullptr) return;
    TwValueHolder value;
    InsertBool(value, flag != 0);
    AppendPropertyValue(values, UString(name), value);
}

}  // namespace

void BuildNewUserInsert(const TwResource& collected, TwPropertySetUpdateList& out) {
    TwPropertySetUpdate* insert = out.Append();
    insert->Uid = collected.Uid;
    insert->Type = TwPropertySetUpdate::kInsert;
    TwPropertyValueList all;
    collected.GetPropertyValues(all);
    TwResource defaults;
    // Setting the values on a fresh record reports those that change it into insert->Values.
    defaults.SetPropertyValues(all, &insert->Values);
    AppendFlag(insert->Values, u"IsAdministrator", collected.IsAdministrator);
    AppendFlag(insert->Values, u"MayRemoveForeignItems", collected.MayRemoveForeignItems);
}

void InsertNewUser(XRemoteScheduleDataView& view, const TwResource& collected) {
    TwPropertySetUpdateList changes;
    BuildNewUserInsert(collected, changes);
    view.updateContainer(UString(kResources), UString(), changes);
}
