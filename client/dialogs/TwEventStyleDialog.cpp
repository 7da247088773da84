/*
 * Edits the event view part of an event style: the controls are filled from the current option set
 * and read back into a copy, which replaces the set only if it differs. BindExtraPages has to run
 * before ShowCurrent, because it fetches the windows and settles firstWeekday_, on which the
 * weekend choices depend. TwPropertyValueTexts translates codes and zone ids into list texts and
 * back. Category colours take a separate path through colors_, which is matched with the
 * calendar's categories when shown and serves as the starting point when read.
 */
#include "client/dialogs/TwEventStyleDialog.h"

#include "client/dialogs/TwOptionSetEntry.h"
#include "client/forms/FmxControl.h"
#include "client/forms/FmxGenericControl.h"
#include "client/options/TwEventStyleOptions.h"
#include "client/options/TwOptions.h"
#include "client/session/TwClientSession.h"
#include "client/session/TwPropertyValueTexts.h"

using binding::Narrow;
using binding::UString;

namespace {

// The first two names are used to translate numeric codes, the third to translate a time zone's
// uid.
constexpr char16_t kTimeScaleTable[] = u"TimeScale";
constexpr char16_t kScrollRangeTable[] = u"ScrollRangeInMonth";
constexpr char16_t kTimeZoneProperty[] = u"TimeZoneUid_Add";
// With Sunday first, Saturday and Sunday are no neighbours in a week row.
constexpr uint8_t kSunday = 6;

UString Wide(std::string_view text) {
    return UString::FromBytes(text, UString::kCharsetUtf8);
}

// The zone and category lookups take the remote interface, so the local view is queried for it at
// each use.
TwPropertyValueTexts::DataView RemoteView(const LocalDataViewRef& view) {
    return binding::QueryInterfaceAs<XRemoteScheduleDataView>(view.ref.get(), GetRikXRemoteScheduleDataView());
}

}  // namespace

TwEventStyleDialog::TwEventStyleDialog(const gui::Window& parent, TwRunningOptionsState* state,
                                       const LocalDataViewRef& dataView, const UString& calendarUid)
    : TwStyleDialog(parent, TwResId(kForm), state, kKind, UString(u"Event"), kTitleText, dataView, calendarUid),
      zones_(dataView) {
    SetUpColorControls();
}

TwEventStyleDialog::TwEventStyleDialog(const gui::Window& parent, TwOptionSetList& list,
                                       const LocalDataViewRef& dataView, const UString& calendarUid)
    : TwStyleDialog(parent, TwResId(kForm), list, UString(u"Event"), kTitleText, dataView, calendarUid),
      zones_(dataView) {
    SetUpColorControls();
}

void TwEventStyleDialog::SetUpColorControls() {
    struct Creator {
        const char16_t* name;
        FmxGenericControl::WindowCreator create;
    };
    for (const Creator& creator : {Creator{u"!CategoryColors", &TwCategoryColorsChooser::CreateColorListWindow},
                                   Creator{u"!StandardColorSet", &TwCategoryColorsChooser::CreateColorSetWindow}}) {
        FmxControl* control = GetControlList().Find(UString(creator.name), nullptr);
        // The static_cast is valid only for a generic control, so one that is absent or of another
        // type is passed over.
        if (control != nullptr && control->IsKindOf(FmxTypeTag::kGeneric)) {
            static_cast<FmxGenericControl*>(control)->SetWindowCreator(creator.create, 0);
        }
    }
}

TwEventStyleDialog::~TwEventStyleDialog() {
    // The controls belong to the form, which the base tears down later.
    if (!addTimeZone_.IsEmpty()) addTimeZone_.SetClickHandler(nullptr);
    if (!compressWeekend_.IsEmpty()) compressWeekend_.SetClickHandler(nullptr);
}

// Null when there is no current entry or the entry has no set; ShowCurrent and StoreEventViewPage
// then do nothing.
TwEventStyleOptions* TwEventStyleDialog::GetCurrentOptions() const {
    TwOptionSetEntry* entry = GetCurrentEntry();
    TwNamedOptions* set = entry != nullptr ? entry->GetSet() : nullptr;
    // The sets of an event style dialog are event styles.
    return set != nullptr ? static_cast<TwEventStyleOptions*>(static_cast<TwObject*>(set)) : nullptr;
}

// The result points into the current set and is no copy, so a change made through it changes the
// style itself.
TwBrowserConfig* TwEventStyleDialog::GetBrowserConfig() const {
    TwEventStyleOptions* options = GetCurrentOptions();
    return options != nullptr ? &options->EventBrowserConfig : nullptr;
}

uint16_t TwEventStyleDialog::CodeFromText(const UString& property, const UString& text) const {
    return TwPropertyValueTexts::GetPropertyCodeFromText(UString(), property, text);
}

UString TwEventStyleDialog::CodeText(const UString& property, uint16_t code) const {
    UString text;
    TwPropertyValueTexts::GetPropertyCodeText(text, UString(), property, code);
    return text;
}

void TwEventStyleDialog::BindExtraPages() {
    // A control that the form lacks gives an empty window, which is why handlers are installed
    // only after an IsEmpty test.
    auto windowOf = [this](const char16_t* name) {
        FmxControl* control = GetControlList().Find(UString(name), nullptr);
        return control != nullptr ? control->GetWindow(true) : gui::Window();
    };
    colorsChooser_.Bind(GetControlList().Find(UString(u"!CatColorsPage"), nullptr));
    // A configured first weekday of 1..7 (Monday first); anything else wraps.
    const uint16_t configured = TwClientSession::Get().GetOptions().FirstWeekDay;
    // Maps the setting to a weekday index with Monday as 0: 1 gives 0 and 7 gives 6, which is
    // kSunday. Outside the range, 0 also gives 6 and 8 gives 0.
    firstWeekday_ = static_cast<uint8_t>((configured + 6U) % 7U);
    workWeek_.Bind(GetControlList().Find(UString(kViewsPage), nullptr), firstWeekday_);

    timeScale_ = gui::ListBox::From(windowOf(u"!TimeScale"));
    addTimeZone_ = gui::CheckBox::From(windowOf(u"!AddTimeZone_Check"));
    timeZone_ = gui::ListBox::From(windowOf(u"!TimeZoneUid_Add"));
    autoSizeDayRegion_ = gui::CheckBox::From(windowOf(u"!Check_AutosizeDayEventRegion"));
    compressWeekend_ = gui::CheckBox::From(windowOf(u"!Check_Compress_Weekend"));
    compressVertical_ = gui::RadioButton::From(windowOf(u"!Compress_Vertical"));
    compressHorizontal_ = gui::RadioButton::From(windowOf(u"!Compress_Horizontal"));
    scrollRange_ = gui::ListBox::From(windowOf(u"!ScrollRangeInMonth"));
    showEndTimes_ = gui::CheckBox::From(windowOf(u"!Check_ShowEndTimes"));
    if (!addTimeZone_.IsEmpty()) addTimeZone_.SetClickHandler([this] { (void)OnAddTimeZoneClicked(); });
    if (!compressWeekend_.IsEmpty()) compressWeekend_.SetClickHandler([this] { (void)OnCompressWeekendClicked(); });
    // ShowCurrent and OnCompressWeekendClicked repeat this test whenever they enable the button,
    // so it stays disabled in a week that starts on Sunday.
    if (firstWeekday_ == kSunday && !compressVertical_.IsEmpty()) compressVertical_.Enable(false);
}

void TwEventStyleDialog::SelectCode(gui::ListBox& list, const UString& property, uint16_t code) {
    if (list.IsEmpty()) return;
    // A code without a text selects nothing.
    list.SetNoSelection();
    const std::string text = Narrow(CodeText(property, code));
    // The text is looked up first, so SelectEntry is called only for an entry the box holds.
    if (list.GetEntryPos(text) != gui::kListNone) list.SelectEntry(text);
}

// Without a selection the empty text is still passed to the lookup, so callers have to check the
// range of the code they get.
uint16_t TwEventStyleDialog::SelectedCode(const gui::ListBox& list, const UString& property) const {
    const UString text = list.IsEmpty() || list.GetSelectEntryCount() == 0 ? UString() : Wide(list.GetSelectEntry());
    return CodeFromText(property, text);
}

void TwEventStyleDialog::ShowCurrent() {
    const TwEventStyleOptions* options = GetCurrentOptions();
    if (options == nullptr) return;
    const TwEventViewOptions& view = options->EventViewOptions;

    SelectCode(timeScale_, UString(kTimeScaleTable), view.DeltaTime);

    // The count includes the main zone, so 2 means that a second one is shown; ReadEventViewPage
    // writes back 2 or 1.
    const bool secondZone = view.NumberOfTimeZones > 1;
    addTimeZone_.SetChecked(secondZone);
    timeZone_.Enable(secondZone);
    if (!timeZone_.IsEmpty()) {
        timeZone_.SetNoSelection();
        if (!view.TimeZone2.IsEmpty()) {
            UString description;
            try {
                TwPropertyValueTexts::GetPropertyValueText(description, RemoteView(GetDataView()), UString(),
                                                           UString(kTimeZoneProperty), view.TimeZone2);
            } catch (const std::exception&) {
                // An unreachable server leaves the zone unselected, as an unknown one.
                description = UString();
            }
            const std::string text = Narrow(description);
            if (!description.IsEmpty() && timeZone_.GetEntryPos(text) != gui::kListNone) timeZone_.SelectEntry(text);
        }
        // An unknown or unset zone falls back to the first entry, even while the list is disabled.
        // That choice reaches the record only if the box is ticked when the page is read.
        if (timeZone_.GetSelectEntryCount() == 0 && timeZone_.GetEntryCount() > 0) timeZone_.SelectEntryPos(0);
    }

    autoSizeDayRegion_.SetChecked(view.AutoSizeDayRegion != 0);

    compressVertical_.SetChecked(view.CompressWeekendVertically != 0);
    compressHorizontal_.SetChecked(view.CompressWeekendHorizontally != 0);
    const bool compress = view.CompressWeekendVertically != 0 || view.CompressWeekendHorizontally != 0;
    compressWeekend_.SetChecked(compress);
    compressHorizontal_.Enable(compress);
    compressVertical_.Enable(compress && firstWeekday_ != kSunday);
    // The choice set here is not stored by itself: ReadEventViewPage combines each radio button
    // with the box, so while the box is unticked both flags are written as 0.
    if (!compress) {
        // A later tick of the box starts with a choice that can be made.
        if (firstWeekday_ == kSunday) {
            compressHorizontal_.SetChecked(true);
        } else {
            compressVertical_.SetChecked(true);
        }
    }

    SelectCode(scrollRange_, UString(kScrollRangeTable), static_cast<uint16_t>(view.ScrollBarRangeInMonths));
    workWeek_.SetMask(view.WeekDays);
    showEndTimes_.SetChecked(view.ShowEndTimes != 0);
    ShowCategoryColors(view);
}

void TwEventStyleDialog::ShowCategoryColors(const TwEventViewOptions& view) {
    colors_.CategoriesAndColors = view.CategoryColorList;
    try {
        // The call works directly on colors_ and could throw halfway through, so the handler below
        // assigns the style's list afresh instead of relying on what is left.
        TwPropertyValueTexts::SyncCategoryColorList(GetCalendarUid(), colors_, RemoteView(GetDataView()));
    } catch (const std::exception&) {
        // Without the categories the list stays as the style has it.
        colors_.CategoriesAndColors = view.CategoryColorList;
    }
    colorsChooser_.ShowList(colors_);
}

// Overwrites the fields this page edits and leaves the rest of the record alone. The record must
// therefore start as a copy of the stored options, or values that cannot be read here, such as an
// unresolved second zone, would be lost.
void TwEventStyleDialog::ReadEventViewPage(TwEventViewOptions* record) const {
    if (record == nullptr) return;
    const uint16_t scale = SelectedCode(timeScale_, UString(kTimeScaleTable));
    // Both limits are allowed: 5 and 100 are kept, while 4 and 101 are replaced by
    // kDefaultTimeScale. This also catches an out-of-range code from a list with no selection.
    record->DeltaTime = scale < 5 || scale > 100 ? kDefaultTimeScale : scale;

    const bool secondZone = addTimeZone_.IsChecked();
    record->NumberOfTimeZones = secondZone ? 2 : 1;
    // TimeZone2 is not cleared when the box is unticked, so ShowCurrent can select the same zone
    // again later.
    if (secondZone && !timeZone_.IsEmpty() && timeZone_.GetSelectEntryCount() > 0) {
        const UString description = Wide(timeZone_.GetSelectEntry());
        if (!description.IsEmpty()) {
            UString uid;
            try {
                TwPropertyValueTexts::GetPropertyValueFromText(uid, RemoteView(GetDataView()), UString(),
                                                               UString(kTimeZoneProperty), description);
            } catch (const std::exception&) {
                // An unreachable server keeps the zone stored before.
                uid = UString();
            }
            if (!uid.IsEmpty()) record->TimeZone2 = uid;
        }
    }

    record->AutoSizeDayRegion = autoSizeDayRegion_.IsChecked() ? 1 : 0;
    const bool compress = compressWeekend_.IsChecked();
    record->CompressWeekendVertically = compress && compressVertical_.IsChecked() ? 1 : 0;
    record->CompressWeekendHorizontally = compress && compressHorizontal_.IsChecked() ? 1 : 0;

    const uint16_t range = SelectedCode(scrollRange_, UString(kScrollRangeTable));
    // Here 3 and 120 are still accepted, while 2 and 121 give kDefaultScrollRange.
    record->ScrollBarRangeInMonths = range < 3 || range > 120 ? kDefaultScrollRange : range;
    record->WeekDays = workWeek_.GetMask();
    record->ShowEndTimes = showEndTimes_.IsChecked() ? 1 : 0;
    // Without the colours page the matched list is kept as shown.
    TwViewCategoryColorList colors = colors_;
    // StoreList rewrites its argument, so it gets the local copy; this method is const and colors_
    // has to stay as it was shown.
    if (!colorsChooser_.GetColorList().IsEmpty()) (void)colorsChooser_.StoreList(colors);
    record->CategoryColorList = colors.CategoriesAndColors;
}

void TwEventStyleDialog::StoreEventViewPage() {
    TwEventStyleOptions* current = GetCurrentOptions();
    if (current == nullptr) return;
    // The whole set is copied, not just the view record, so that it can be compared with the
    // original. An unchanged page then returns before the set is assigned or marked as changed.
    TwEventStyleOptions edited = *current;
    ReadEventViewPage(&edited.EventViewOptions);
    if (edited.Equals(*current)) return;
    *current = edited;
    MarkCurrentChanged();
}

void TwEventStyleDialog::StoreValues() {
    // The page is read first, so that the base's store works on a set that already holds these
    // edits.
    StoreEventViewPage();
    TwStyleDialog::StoreValues();
}

int TwEventStyleDialog::OnAddTimeZoneClicked() {
    timeZone_.Enable(addTimeZone_.IsChecked());
    // ReadEventViewPage takes the second zone from the selection, so the first entry is selected
    // if there is none. An existing selection is kept, even when the box is unticked and ticked
    // again.
    if (!timeZone_.IsEmpty() && timeZone_.GetSelectEntryCount() == 0 && timeZone_.GetEntryCount() > 0) {
        timeZone_.SelectEntryPos(0);
    }
    return 0;
}

// Changes only which buttons can be used, not which one is chosen; ShowCurrent has already preset
// a choice for a style without compression. With Sunday first, ticking the box enables the
// horizontal button alone.
int TwEventStyleDialog::OnCompressWeekendClicked() {
    const bool compress = compressWeekend_.IsChecked();
    compressVertical_.Enable(compress && firstWeekday_ != kSunday);
    compressHorizontal_.Enable(compress);
    return 0;
}
