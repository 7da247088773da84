/*
 * Adapts the item browser to tasks and answers the task commands ahead of the general item
 * browser. The constructor passes the kind "Task" to the base and words the new-entry row for
 * tasks. A column command passes through three calls that must agree on its URL: the query hands
 * out the dispatcher, the state call enables the command and the execute call runs it. What this
 * class does not claim in those calls goes on to the base.
 */
#include "client/browsers/TwTaskBrowser.h"

#include "client/browsers/TwBrowserHeaderBar.h"
#include "client/frame/TwFrame.h"
#include "client/options/TwFilterOptions.h"
#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwPropertyLists.h"
#include "core/values/TwLibraryServices.h"
#include "core/values/TwResId.h"
#include "core/values/TwValueHolder.h"
#include "platform/gui/image.h"
#include "platform/tools/resource_manager.h"

using binding::UString;

TwTaskBrowser::TwTaskBrowser(const gui::Window& parent, uint16_t flags, TwFrame& frame, const UString& containerName,
                             const UString& containerUid, TwBrowserConfig& config)
    : TwItemBrowser(parent, flags, frame, containerName, containerUid, config, UString(u"Task")) {
    // GetHeaderBar can return null, and then there is no new-entry row to take the text.
    if (TwBrowserHeaderBar* bar = GetHeaderBar()) bar->SetNewEntryText(TwResId(kNewEntryText).LoadUString());
    SetItemTypeName(UString(u"task"));
}

// The edit is stored here because the object is still whole. Once a base's destructor runs,
// virtual calls no longer reach this class's overrides.
TwTaskBrowser::~TwTaskBrowser() {
    (void)RunInputHandler([this] {
        CommitCellEdit();
        return true;
    });
}

void TwTaskBrowser::FillNewItemDefaults(TwPropertyValueList& values) {
    const auto* filter =
        dynamic_cast<TwFilterOptions*>(GetFrame().FindOptions(UString(u"TaskFilterOptions"), TwFrame::OptionSlot::kHolder));
    // With no filter of this type, or one that names no category, no Categories value is appended
    // at all, not even an empty one.
    if (filter != nullptr && !filter->Categories.IsEmpty()) {
        TwValueHolder categories;
        categories.SetValue(&filter->Categories, GetSplitUStringType());
        AppendPropertyValue(values, UString(u"Categories"), categories);
    }
}

// Shared by the query, state and execute calls, so that a command claimed in one is claimed in all
// three.
bool TwTaskBrowser::IsTaskListCommand(const UString& url) const {
    return IsCommand(url, UString(kAllTasks)) || IsCommand(url, UString(kUndoneTasks)) ||
           IsCommand(url, UString(kOverdueTasks));
}

TwCommandDispatcher* TwTaskBrowser::QueryBrowserDispatch(const UString& url) {
    // Other commands get null here and are not passed to the base, unlike in QueryColumnDispatch.
    return IsCommand(url, UString(kNewTask)) ? GetColumnDispatcher() : nullptr;
}

TwCommandDispatcher* TwTaskBrowser::QueryColumnDispatch(const UString& url) {
    return IsTaskListCommand(url) ? GetColumnDispatcher() : TwItemBrowser::QueryColumnDispatch(url);
}

void TwTaskBrowser::GetColumnCommandState(TwCommandState& state) {
    if (IsTaskListCommand(state.URL)) {
        state.Enabled = true;
        return;
    }
    TwItemBrowser::GetColumnCommandState(state);
}

void TwTaskBrowser::ExecuteColumnCommand(const UString& url) {
    // The task list commands are claimed and have no effect of their own.
    if (!IsTaskListCommand(url)) TwItemBrowser::ExecuteColumnCommand(url);
}

gui::Window TwTaskBrowser::CreateCustomCellWindow(const TwBrowserColumnConfig& column) {
    gui::Window window = TwItemBrowser::CreateCustomCellWindow(column);
    if (const tools::ResourceManager* resources = GetResourceManager()) {
        window.SetImage(gui::Image::FromResource(*resources, kTaskImage));
    }
    return window;
}
