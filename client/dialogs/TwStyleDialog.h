// The common part of the task and event style dialogs: the named styles of
// one kind with the option-set dialog's list, the tab pages of the list
// layout (columns, sorting, grouping) found by name, and the page the
// dialog opens on. The concrete dialogs fix form, kind, title and where the
// list layout of a style lives.
#pragma once

#include <cstdint>

#include "client/dialogs/TwBrowserStylePages.h"
#include "client/dialogs/TwOptionSetDialog.h"

class FmxControl;
struct TwBrowserConfig;
class TwResourcePairTable;

class TwStyleDialog : public TwOptionSetDialog {
public:
    static constexpr char16_t kColumnsPage[] = u"!CollumnsPage/Task";
    static constexpr char16_t kSortPage[] = u"!SortPage/Task";
    static constexpr char16_t kGroupPage[] = u"!GroupPage/Task";
    // The page the dialog opens on: the columns.
    static constexpr uint16_t kFirstPage = 2;

    // itemKind is "Task" or "Event": the names of the list pages' fields.
    TwStyleDialog(const gui::Window& parent, const TwResId& form, TwRunningOptionsState* state,
                  const binding::UString& kind, const binding::UString& itemKind, uint16_t titleText,
                  const LocalDataViewRef& dataView, const binding::UString& calendarUid);
    TwStyleDialog(const gui::Window& parent, const TwResId& form, TwOptionSetList& list,
                  const binding::UString& itemKind, uint16_t titleText, const LocalDataViewRef& dataView,
                  const binding::UString& calendarUid);
    ~TwStyleDialog() override;

    bool CheckValues() override { return true; }
    void LoadValues() override;
    // Stores the list page shown now before the sets are written.
    void StoreValues() override;
    bool CanModifyCurrent(const TwOptionSetEntry* entry) const override;
    // A list page stores its edits into the current set when it is left.
    bool CanLeavePage(const binding::UString& page) override;
    void PageActivated(const binding::UString& page) override;

    // The event variant binds its own pages here.
    virtual void BindExtraPages() {}
    // The list layout of the current set; null without one.
    virtual TwBrowserConfig* GetBrowserConfig() const = 0;

    // The list pages' containers, found when the values are loaded.
    FmxControl* GetColumnsPage() const { return columnsPage_; }
    FmxControl* GetSortPage() const { return sortPage_; }
    FmxControl* GetGroupPage() const { return groupPage_; }
    const TwResourcePairTable* GetItemKindNames() const { return itemKindNames_; }
    TwBrowserStylePages& GetBrowserPages() { return browserPages_; }

protected:
    // An unchanged current set becomes changed.
    void MarkCurrentChanged();

private:
    void SetUp(uint16_t titleText);

    const TwResourcePairTable* itemKindNames_ = nullptr;
    TwBrowserStylePages browserPages_;
    FmxControl* columnsPage_ = nullptr;
    FmxControl* sortPage_ = nullptr;
    FmxControl* groupPage_ = nullptr;
};
