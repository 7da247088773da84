/*
 * Owns the tab pages, gives each visible one a tab, and derives its own size from theirs plus the
 * space the tabs take. Layout runs across before down, because the height of the tabs is measured
 * at the placed width. The pass across sizes all pages, while the pass down sizes and shows just
 * the current one. Choosing another tab therefore repeats both passes for the new page.
 */
#include "client/forms/FmxTabControl.h"

#include <algorithm>
#include <limits>

#include "client/forms/FmxRecordReader.h"
#include "client/forms/FmxTabPageControl.h"
#include "platform/gui/tab_control.h"

namespace {

// Trial sizes the tab decoration is measured at.
constexpr int32_t kTrialHeight = 50;
constexpr int32_t kTrialWidth = 10;

// Adds in 64 bits and stops one below kUnset, so a large real size cannot be mistaken for an unset
// one.
int32_t AddSize(int32_t size, int32_t extra) {
    if (size == FmxControl::kUnset) return size;
    return static_cast<int32_t>(std::min<int64_t>(int64_t{size} + extra, FmxControl::kUnset - 1));
}

}  // namespace

FmxTabControl::FmxTabControl(FmxControl* parent, FmxControlList& list, FmxControlHandler* handler,
                             const TwResId& id, bool readNow)
    : FmxControl(parent, list, handler, id, kType) {
    SetWantsHelpId(true);
    if (readNow) {
        ReadRecord([this](FmxRecordReader& r) {
            ReadControlPart(r);
            ReadOwnPart(r);
        });
    }
}

// The pages go first, last to first, because their windows live inside the tab window destroyed
// after them.
FmxTabControl::~FmxTabControl() {
    while (!pages_.empty()) pages_.pop_back();
    GetWindow(false).Destroy();
}

void FmxTabControl::ReadOwnPart(FmxRecordReader& r) {
    if ((r.Flags() & 0x0001) == 0) return;
    // Each page needs at least a header, so a count of 10 is refused when fewer than 60 bytes are
    // left.
    const uint16_t n = r.Count(FmxRecordReader::kHeaderSize);
    for (uint16_t i = 0; i < n && !r.Failed(); ++i) {
        std::unique_ptr<FmxControl> page = r.Child(this, GetControlList(), GetHandler());
        if (r.Failed()) return;
        if (page == nullptr) continue;  // a type without a creator gives no page
        // CreateWindow casts the pages to FmxTabPageControl without a test and relies on this
        // check.
        if (!page->IsKindOf(FmxTypeTag::kTabPage)) {
            r.Fail("a page of a tab control is no tab page");
            return;
        }
        pages_.push_back(std::move(page));
    }
}

FmxControl* FmxTabControl::GetChild(int index) const {
    return index >= 0 && static_cast<size_t>(index) < pages_.size() ? pages_[static_cast<size_t>(index)].get()
                                                                      : nullptr;
}

gui::Window FmxTabControl::CreateWindow() {
    // The base class's version is named on purpose: the override here returns this control's own
    // window, which is just being made.
    gui::TabControl tabs = gui::TabControl::Create(FmxControl::GetParentWindow(), 0);
    // The bound keeps the tab id i + 1 within 16 bits, at most 0xFFFE; pages beyond it get no tab.
    for (size_t i = 0; i < pages_.size() && i < 0xFFFE; ++i) {
        FmxControl& page = *pages_[i];
        if (page.IsHidden()) continue;  // no tab; the others keep the ids of their positions
        const auto& title = static_cast<const FmxTabPageControl&>(page).GetTitle();
        (void)tabs.InsertPage(static_cast<uint16_t>(i + 1), title.ToBytes(binding::UString::kCharsetUtf8));
        page.SetHidden(true);  // the tab control shows it, not its own placing
    }
    tabs.SetActivateHandler([this] { OnActivate(); });
    return tabs;
}

gui::Window FmxTabControl::GetParentWindow() {
    return GetWindow(true);
}

void FmxTabControl::CreateWindows() {
    for (const auto& page : pages_) page->CreateWindows();
}

// Resizes the real window to a trial size and subtracts the page area from the outer size: 50 high
// with an area of 26 gives 24. The window keeps the trial size until it is placed again.
int32_t FmxTabControl::Decoration(bool vertical) {
    gui::TabControl tabs = gui::TabControl::From(GetWindow(true));
    const int32_t width = vertical ? GetPlacedSize(false) : kTrialWidth;
    tabs.SetPosSize(0, 0, width, kTrialHeight, gui::kPosSizeSize);
    const gui::Size outer = tabs.GetSize();
    const gui::Size area = tabs.GetPageSize();
    return vertical ? outer.height - area.height : outer.width - area.width;
}

int32_t FmxTabControl::CalcPrefSize(bool vertical) {
    if (GetRecordPref(vertical) != kUnset) return GetRecordPref(vertical);
    int32_t size = 0;
    // The largest page decides: pages of 100 and 140 with a decoration of 24 give 164.
    for (const auto& page : pages_) size = std::max(size, page->GetPrefSize(vertical));
    return AddSize(size, Decoration(vertical));
}

int32_t FmxTabControl::CalcMinSize(bool vertical) {
    if (GetRecordMin(vertical) != kUnset) return GetRecordMin(vertical);
    int32_t size = 0;
    for (const auto& page : pages_) size = std::max(size, page->GetMinSize(vertical));
    return AddSize(size, Decoration(vertical));
}

int32_t FmxTabControl::CalcMaxSize(bool vertical) {
    if (GetRecordMax(vertical) != kUnset) return GetRecordMax(vertical);
    if (pages_.empty()) return kUnset;
    int32_t size = std::numeric_limits<int32_t>::max();
    // The smallest page limit decides, so that no page is stretched past its own maximum.
    for (const auto& page : pages_) size = std::min(size, page->GetMaxSize(vertical));
    if (size == kUnset || size == std::numeric_limits<int32_t>::max()) return kUnset;
    return AddSize(size, Decoration(vertical));
}

void FmxTabControl::PlaceWindow(bool vertical, int32_t pos, int32_t size) {
    FmxControl::PlaceWindow(vertical, pos, size);
    gui::TabControl tabs = gui::TabControl::From(GetWindow(true));
    if (tabs.IsEmpty()) return;
    const uint16_t id = tabs.GetCurPageId();
    FmxControl* current = id != 0 ? GetChild(id - 1) : nullptr;
    // Sets the new width at the present height first, so that the page area read below already
    // matches it.
    if (!vertical) tabs.SetPosSize(0, 0, size, tabs.GetSize().height, gui::kPosSizeSize);
    const gui::Size area = tabs.GetPageSize();
    if (!vertical) {
        for (auto it = pages_.rbegin(); it != pages_.rend(); ++it) (*it)->SetPosSize(false, 0, area.width);
        return;
    }
    if (current == nullptr) return;
    current->SetPosSize(true, 0, area.height);
    tabs.SetTabPage(id, current->GetWindow(true));
    // Undoes the hiding done in CreateWindow, now that the page is attached to its tab.
    current->SetHidden(false);
}

void FmxTabControl::OnActivate() {
    gui::TabControl tabs = gui::TabControl::From(GetWindow(false));
    const uint16_t id = tabs.GetCurPageId();
    FmxControl* page = id != 0 ? GetChild(id - 1) : nullptr;
    if (page == nullptr) return;
    tabs.SetTabPage(id, page->GetWindow(true));
    // Repeats the present placement, since a page that was not current has had no height from
    // PlaceWindow.
    SetPosSize(false, GetPlacedPos(false), GetPlacedSize(false));
    SetPosSize(true, GetPlacedPos(true), GetPlacedSize(true));
}

void FmxTabControl::GetPageName(const gui::Window& window, binding::UString& out) const {
    for (auto it = pages_.rbegin(); it != pages_.rend(); ++it) {
        // An empty window must match nothing, or a page whose window is not made yet could be
        // taken for it. Peeking avoids making windows during the search.
        if (!window.IsEmpty() && (*it)->PeekWindow() == window) {
            out = (*it)->GetName();
            return;
        }
    }
}

void FmxTabControl::GetCurrentPageName(binding::UString& out) const {
    const gui::TabControl tabs = gui::TabControl::From(PeekWindow());
    if (tabs.IsEmpty()) return;
    GetPageName(tabs.GetTabPage(tabs.GetCurPageId()), out);
}
