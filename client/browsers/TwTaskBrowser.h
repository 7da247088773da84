// The list of the tasks of one calendar: an item browser of kind "Task",
// the task list of the combined view. It also claims the three task list
// commands, which have no effect of their own.
#pragma once

#include "client/browsers/TwItemBrowser.h"

class TwTaskBrowser : public TwItemBrowser {
public:
    static constexpr const char16_t* kNewTask = u".rox:tw/TwV_NewTask";
    static constexpr const char16_t* kAllTasks = u".rox:tw/tasks/all";
    static constexpr const char16_t* kUndoneTasks = u".rox:tw/tasks/undone";
    static constexpr const char16_t* kOverdueTasks = u".rox:tw/tasks/overdue";
    static constexpr uint16_t kNewEntryText = 530;
    static constexpr uint16_t kTaskImage = 267;

    TwTaskBrowser(const gui::Window& parent, uint16_t flags, TwFrame& frame, const UString& containerName,
                  const UString& containerUid, TwBrowserConfig& config);
    // A running cell edit is stored first.
    ~TwTaskBrowser() override;

    void EditFilters() override { RunOptionsDialog(true); }
    void EditViews() override { RunOptionsDialog(false); }
    // The running filter's categories.
    void FillNewItemDefaults(TwPropertyValueList& values) override;
    void GetItemTypeName(UString& out) override { out = UString(u"task"); }
    const char16_t* GetNewItemCommand() const override { return kNewTask; }
    TwCommandDispatcher* QueryBrowserDispatch(const UString& url) override;
    TwCommandDispatcher* QueryColumnDispatch(const UString& url) override;
    void GetColumnCommandState(TwCommandState& state) override;
    void ExecuteColumnCommand(const UString& url) override;
    gui::Window CreateCustomCellWindow(const TwBrowserColumnConfig& column) override;

private:
    bool IsTaskListCommand(const UString& url) const;
};
