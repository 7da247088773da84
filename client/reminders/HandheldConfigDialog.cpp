/*
 * Runs the handheld mapping dialog for callers outside the client. execute unpacks the categories
 * and the given property values into local objects, lets the dialog work on them, and writes the
 * preferences back when the dialog ends with 1. A guard object clears the default dialog parent
 * for that time.
 */
#include "client/reminders/HandheldConfigDialog.h"

#include "client/reminders/TwSyncMappingDialog.h"
#include "core/items/TwSyncHHCategory.h"
#include "core/items/TwSyncPrefs.h"
#include "core/values/TwPropertyLists.h"
#include "core/values/TwStructClass.h"
#include "core/values/TwValueHolder.h"
#include "platform/binding/immortal.h"
#include "platform/gui/window.h"
#include "platform/tools/ref.h"

namespace {

// The categories the any holds, by value or by reference; none otherwise.
void ExtractCategories(TwStructList<TwSyncHHCategory>& out, const binding::Any& any) {
    TwNamedObject* type = TwStructSequenceType<TwSyncHHCategory>();
    // The two flags select the two forms the any may have. The first whose type matches decides,
    // and the search ends there even if nothing could be extracted.
    for (const uint8_t flag : {uint8_t{1}, uint8_t{0}}) {
        if (type->GetRoxType(flag) != any.Type()) continue;
        TwValueHolder holder;
        type->FromRoxAny(holder, any, flag);
        // The holder's type is checked before the cast, which would otherwise read a foreign value
        // as a category list.
        if (holder.GetType() == type && holder.GetValue() != nullptr) {
            out = *static_cast<const TwStructList<TwSyncHHCategory>*>(holder.GetValue());
        }
        return;
    }
}

// Called from outside the client, the dialog sits over no window of the
// desktop while it runs; the desktop's default comes back after it.
class NoDefaultDialogParent {
public:
    NoDefaultDialogParent() { gui::Window::SetDefaultDialogParent(gui::Window()); }
    ~NoDefaultDialogParent() { gui::Window::SetDefaultDialogParent(saved_); }
    NoDefaultDialogParent(const NoDefaultDialogParent&) = delete;
    NoDefaultDialogParent& operator=(const NoDefaultDialogParent&) = delete;

private:
    // Initialised before the constructor body runs, so it holds the old parent by the time the
    // body clears it.
    const gui::Window saved_ = gui::Window::GetDefaultDialogParent();
};

}  // namespace

const binding::ClassRecord* HandheldConfigDialog::StaticClassRecord() {
    static binding::detail::Immortal<const binding::ClassRecord> record(
        binding::ClassRecord{u"PilotConfigDialog", nullptr, {GetXHandheldConfigDialogRoxType()}, [] {
                                 const binding::Reference<HandheldConfigDialog> made = tools::Make<HandheldConfigDialog>();
                                 return binding::Reference<binding::XInterface>(
                                     static_cast<XHandheldConfigDialog*>(made.get()));
                             }});
    return record.get();
}

bool HandheldConfigDialog::queryInterface(binding::InterfaceKey key, binding::Reference<binding::XInterface>& out) {
    if (key == GetRikXHandheldConfigDialog()) {
        out.Set(static_cast<XHandheldConfigDialog*>(this));
        return true;
    }
    return RemoteObject::queryInterface(key, out);
}

bool HandheldConfigDialog::execute(TwPropertyValueList& values, const binding::Any& categories) {
    TwSyncPrefs prefs;
    TwStructList<TwSyncHHCategory> handheld;
    ExtractCategories(handheld, categories);
    // Handles are resolved on a copy, so the caller's list stays as it was if the dialog is
    // cancelled.
    TwPropertyValueList given = values;
    ResolvePropertyValueHandles(GetTwSyncPrefsClass(), given);
    prefs.SetPropertyValues(given);
    int16_t ended = 0;
    {
        // Declared before the dialog, so the dialog is destroyed first and the old parent returns
        // afterwards, also when an exception leaves the block.
        const NoDefaultDialogParent cleared;
        TwSyncMappingDialog dialog(prefs, handheld);
        ended = dialog.Execute();
    }
    if (ended != 1) return false;
    // Emptied first so that the result holds the preferences' values without the entries passed
    // in.
    values.Clear();
    prefs.GetPropertyValues(values);
    return true;
}
