// The columns, sorting and grouping pages of a style dialog, loaded and
// stored by page name as the user moves between the tab pages.
#pragma once

#include "client/dialogs/TwColumnsPage.h"
#include "client/dialogs/TwGroupSortPage.h"
#include "platform/binding/ustring.h"

class FmxControl;
class TwResourcePairTable;
struct TwBrowserConfig;

class TwBrowserStylePages {
public:
    explicit TwBrowserStylePages(const TwResourcePairTable* names);
    virtual ~TwBrowserStylePages();
    TwBrowserStylePages(const TwBrowserStylePages&) = delete;
    TwBrowserStylePages& operator=(const TwBrowserStylePages&) = delete;

    void BindPages(FmxControl* columnsPage, FmxControl* sortPage, FmxControl* groupPage);
    // Shows config (not owned) on the page called name; -1 when no page of
    // this set has that name, else 0.
    int LoadPage(const binding::UString& name, TwBrowserConfig* config);
    // True when the page called name changed the configuration.
    bool StorePage(const binding::UString& name);

    TwColumnsPage& GetColumnsPage() { return columns_; }
    TwGroupSortPage& GetSortPage() { return sort_; }
    TwGroupSortPage& GetGroupPage() { return group_; }

private:
    TwColumnsPage columns_;
    TwGroupSortPage sort_;
    TwGroupSortPage group_;
};
