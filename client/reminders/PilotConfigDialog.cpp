/*
 * Edits synchronisation preferences that travel as property values. execute turns the given list
 * into a TwSyncPrefs, unpacks the handheld's categories from the any, runs the mapping dialog over
 * both, and writes the preferences back only when the dialog returns 1. The class record carries
 * the creator, and queryInterface hands out the one interface, leaving other keys to the base.
 */
#include "client/reminders/PilotConfigDialog.h"

#include "client/reminders/TwSyncMappingDialog.h"
#include "core/items/TwSyncHHCategory.h"
#include "core/items/TwSyncPrefs.h"
#include "core/values/TwPropertyLists.h"
#include "core/values/TwStructClass.h"
#include "core/values/TwValueHolder.h"
#include "platform/binding/immortal.h"
#include "platform/tools/ref.h"

namespace {

// The categories the any holds, by value or by reference; none otherwise.
void ExtractCategories(TwStructList<TwSyncHHCategory>& out, const binding::Any& any) {
    TwNamedObject* type = TwStructSequenceType<TwSyncHHCategory>();
    for (const uint8_t flag : {uint8_t{1}, uint8_t{0}}) {
        // The any's type has to equal one of the two forms exactly; the matching flag then tells
        // FromRoxAny which form to read.
        if (type->GetRoxType(flag) != any.Type()) continue;
        TwValueHolder holder;
        type->FromRoxAny(holder, any, flag);
        // A conversion that yields nothing leaves out as it was, here an empty list.
        if (holder.GetType() == type && holder.GetValue() != nullptr) {
            out = *static_cast<const TwStructList<TwSyncHHCategory>*>(holder.GetValue());
        }
        return;
    }
}

}  // namespace

const binding::ClassRecord* PilotConfigDialog::StaticClassRecord() {
    static binding::detail::Immortal<const binding::ClassRecord> record(
        binding::ClassRecord{u"PilotConfigDialog", nullptr, {GetXPilotConfigDialogRoxType()}, [] {
                                 // Keeps the object alive until the returned reference holds it.
                                 const binding::Reference<PilotConfigDialog> made = tools::Make<PilotConfigDialog>();
                                 return binding::Reference<binding::XInterface>(
                                     static_cast<XPilotConfigDialog*>(made.get()));
                             }});
    return record.get();
}

bool PilotConfigDialog::queryInterface(binding::InterfaceKey key, binding::Reference<binding::XInterface>& out) {
    if (key == GetRikXPilotConfigDialog()) {
        out.Set(static_cast<XPilotConfigDialog*>(this));
        return true;
    }
    return RemoteObject::queryInterface(key, out);
}

bool PilotConfigDialog::execute(TwPropertyValueList& values, const binding::Any& categories) {
    TwSyncPrefs prefs;
    TwStructList<TwSyncHHCategory> handheld;
    ExtractCategories(handheld, categories);
    // Handles are resolved in a copy, so a cancelled dialog leaves the caller's list unchanged.
    TwPropertyValueList given = values;
    ResolvePropertyValueHandles(GetTwSyncPrefsClass(), given);
    prefs.SetPropertyValues(given);
    TwSyncMappingDialog dialog(prefs, handheld);
    if (dialog.Execute() != 1) return false;
    // Cleared so that no entry of the caller's old list stays beside the edited ones.
    values.Clear();
    prefs.GetPropertyValues(values);
    return true;
}
