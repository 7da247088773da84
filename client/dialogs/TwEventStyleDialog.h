// The style dialog of event folders (form 323): the event list's layout and
// how the day, week and month views draw: time scale, second time zone,
// all-day band, weekend compression, end times, scroll range, work week and
// the category colours. The views page is read into the chosen style when
// the dialog ends with OK; choosing another style shows that one and drops
// the page's edits.
#pragma once

#include <cstdint>

#include "client/dialogs/TwCategoryColorsChooser.h"
#include "client/dialogs/TwStyleDialog.h"
#include "client/dialogs/TwWorkWeekChooser.h"
#include "client/options/TwViewCategoryColorList.h"
#include "client/session/TwTimeZoneViewScope.h"
#include "platform/gui/check_box.h"
#include "platform/gui/list_box.h"
#include "platform/gui/radio_button.h"

struct TwEventStyleOptions;
struct TwEventViewOptions;

class TwEventStyleDialog : public TwStyleDialog {
public:
    static constexpr uint16_t kForm = 323;
    static constexpr char16_t kKind[] = u"EventStyle";
    static constexpr uint16_t kTitleText = 373;
    static constexpr char16_t kViewsPage[] = u"!Page/EventStyleWithWorkWeek";
    // What a code outside the views' range is stored as.
    static constexpr uint16_t kDefaultTimeScale = 30;
    static constexpr uint32_t kDefaultScrollRange = 12;

    // Over the running options of a frame: the dialog keeps its own list.
    TwEventStyleDialog(const gui::Window& parent, TwRunningOptionsState* state, const LocalDataViewRef& dataView,
                       const binding::UString& calendarUid);
    // Over a list its caller keeps and stores.
    TwEventStyleDialog(const gui::Window& parent, TwOptionSetList& list, const LocalDataViewRef& dataView,
                       const binding::UString& calendarUid);
    ~TwEventStyleDialog() override;

    void StoreValues() override;
    void ShowCurrent() override;
    void BindExtraPages() override;
    TwBrowserConfig* GetBrowserConfig() const override;

    // Writes the views page into record; nothing without one.
    void ReadEventViewPage(TwEventViewOptions* record) const;
    // Writes the views page into the current style; a difference marks an
    // unchanged style changed.
    void StoreEventViewPage();

    int OnAddTimeZoneClicked();
    int OnCompressWeekendClicked();

    // The style chosen now; null without one.
    TwEventStyleOptions* GetCurrentOptions() const;
    const TwWorkWeekChooser& GetWorkWeek() const { return workWeek_; }
    TwCategoryColorsChooser& GetColorsChooser() { return colorsChooser_; }
    uint8_t GetFirstWeekday() const { return firstWeekday_; }

protected:
    // The code of a list's text and the text of a code in the property's
    // code table (kNoCode without one, 0 for a text it does not list).
    virtual uint16_t CodeFromText(const binding::UString& property, const binding::UString& text) const;
    virtual binding::UString CodeText(const binding::UString& property, uint16_t code) const;

private:
    void SetUpColorControls();
    void SelectCode(gui::ListBox& list, const binding::UString& property, uint16_t code);
    uint16_t SelectedCode(const gui::ListBox& list, const binding::UString& property) const;
    void ShowCategoryColors(const TwEventViewOptions& view);

    TwWorkWeekChooser workWeek_;
    uint8_t firstWeekday_ = 0;  // 0 Monday ... 6 Sunday
    gui::ListBox timeScale_;
    gui::CheckBox addTimeZone_;
    gui::ListBox timeZone_;
    gui::CheckBox autoSizeDayRegion_;
    gui::CheckBox compressWeekend_;
    gui::RadioButton compressVertical_;
    gui::RadioButton compressHorizontal_;
    gui::ListBox scrollRange_;
    gui::CheckBox showEndTimes_;
    // The shown style's colours, after the user's categories were matched.
    TwViewCategoryColorList colors_;
    // Reading the page leaves the chooser as it is; its list is read only.
    mutable TwCategoryColorsChooser colorsChooser_;
    TwTimeZoneViewScope zones_;  // the second zones listed are the dialog's server's
};
