// The filter dialogs' common part: the named filters of one kind with the
// option-set dialog's list, and the filter pages as its tab pages: a
// summary of the chosen filter, its simple and its advanced conditions.
// Leaving a page stores it into the chosen filter; OK stores the page shown
// and then the sets. The concrete dialogs fix form, texts and item kind.
#pragma once

#include <cstdint>
#include <memory>

#include "client/dialogs/TwFilterPages.h"
#include "client/dialogs/TwFilterPropertyTable.h"
#include "client/dialogs/TwOptionSetDialog.h"

struct TwFilterOptions;

class TwFilterDialog : public TwOptionSetDialog, public TwFilterPages {
public:
    static constexpr uint16_t kNoFilterText = 335;
    static constexpr char16_t kSummaryPage[] = u"!TabPage_Filter1";
    // The page the dialog opens on: the list of filters, where a person
    // picks or makes the filter the other pages edit.
    static constexpr uint16_t kFirstPage = 0;

    TwFilterDialog(const gui::Window& parent, const TwResId& form, TwRunningOptionsState* state,
                   const binding::UString& kind, const LocalDataViewRef& dataView, const binding::UString& calendarUid);
    TwFilterDialog(const gui::Window& parent, const TwResId& form, TwOptionSetList& list,
                   const LocalDataViewRef& dataView, const binding::UString& calendarUid);
    ~TwFilterDialog() override;

    bool CheckValues() override { return true; }
    void LoadValues() override;
    void ShowCurrent() override;
    bool CanLeavePage(const binding::UString& page) override;
    void PageActivated(const binding::UString& page) override;
    void HandleControl(const binding::UString& name) override;

    // The filter of the current set; null without one.
    TwFilterOptions* GetCurrentOptions() const;

protected:
    // Set by the concrete dialog; the pages point to it.
    std::unique_ptr<TwFilterPropertyTable> propertyTable_;

private:
    // Stores the page into the current filter; a change marks an unchanged
    // set changed.
    void StoreCurrentPage(const binding::UString& page);

    gui::ListBox descriptionList_;
};
