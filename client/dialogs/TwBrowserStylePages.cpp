/*
 * Routes the loading and storing of a style dialog's pages to the columns, sorting or grouping
 * page by the page's name. BindPages connects the controls, LoadPage shows a configuration and
 * StorePage takes the changes back.
 */
#include "client/dialogs/TwBrowserStylePages.h"

using binding::UString;

namespace {

constexpr char16_t kColumnsPage[] = u"!CollumnsPage/";
constexpr char16_t kSortPage[] = u"!SortPage/";
constexpr char16_t kGroupPage[] = u"!GroupPage/";

// The text may stand anywhere in the name, so a page name with a longer path around it still
// matches.
bool NamesPage(const UString& name, const char16_t* page) {
    return name.Find(UString(page)) >= 0;
}

}  // namespace

TwBrowserStylePages::TwBrowserStylePages(const TwResourcePairTable* names)
    : columns_(names), sort_(false, names), group_(true, names) {}

TwBrowserStylePages::~TwBrowserStylePages() = default;

void TwBrowserStylePages::BindPages(FmxControl* columnsPage, FmxControl* sortPage, FmxControl* groupPage) {
    columns_.Bind(columnsPage);
    sort_.Bind(sortPage);
    group_.Bind(groupPage);
}

int TwBrowserStylePages::LoadPage(const UString& name, TwBrowserConfig* config) {
    if (NamesPage(name, kColumnsPage)) {
        columns_.Load(config, false, nullptr);
        return 0;
    }
    TwGroupSortPage* page = NamesPage(name, kSortPage) ? &sort_ : NamesPage(name, kGroupPage) ? &group_ : nullptr;
    if (page == nullptr) return -1;
    // The configuration goes in first, since FillLists and Load take no arguments and depend on
    // what the page already holds.
    page->SetConfig(config);
    page->FillLists();
    page->Load();
    return 0;
}

// No configuration is passed here, so the page must have been given one by LoadPage before. An
// unknown name returns false, the same as an unchanged page.
bool TwBrowserStylePages::StorePage(const UString& name) {
    if (NamesPage(name, kColumnsPage)) return columns_.Store();
    if (NamesPage(name, kSortPage)) return sort_.Store();
    if (NamesPage(name, kGroupPage)) return group_.Store();
    return false;
}
