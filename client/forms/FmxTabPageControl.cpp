/*
 * Keeps one page as a cell whose content sits in a page window of its own. Content windows are
 * created inside that window because GetParentWindow answers with it, while the page window itself
 * goes into the outer parent. Placement runs once per direction, and the vertical call must come
 * last because it sizes the window with the width placed before it.
 */
#include "client/forms/FmxTabPageControl.h"

#include "client/forms/FmxLogicToPixel.h"
#include "client/forms/FmxRecordReader.h"

FmxTabPageControl::FmxTabPageControl(FmxControl* parent, FmxControlList& list, FmxControlHandler* handler,
                                     const TwResId& id, bool readNow)
    : FmxCellControl(parent, list, handler, id, kType) {
    SetWantsHelpId(true);
    if (InTabControl()) {
        const gui::Point margin = FmxLogicToPixel({6, 6});
        SetMargins(false, margin.x, margin.x);
        SetMargins(true, margin.y, margin.y);
    }
    if (readNow) {
        ReadRecord([this](FmxRecordReader& r) {
            ReadControlPart(r);
            ReadCellPart(r);
            const uint16_t flags = r.Flags();
            if (flags & 0x0001) title_ = r.Text();
            if (flags & 0x0002) standardSize_ = r.Flag();
        });
    }
}

FmxTabPageControl::~FmxTabPageControl() {
    // The content goes first, since its windows live inside the page window destroyed next.
    DeleteContent();
    GetWindow(false).Destroy();
}

bool FmxTabPageControl::InTabControl() const {
    return GetParent() != nullptr && GetParent()->IsKindOf(FmxTypeTag::kTabControl);
}

int32_t FmxTabPageControl::CalcPrefSize(bool vertical) {
    if (!standardSize_) return FmxCellControl::CalcPrefSize(vertical);
    if (GetRecordPref(vertical) != kUnset) return GetRecordPref(vertical);
    const gui::Point standard = FmxLogicToPixel({260, 135});
    return vertical ? standard.y : standard.x;
}

gui::Window FmxTabPageControl::CreateWindow() {
    // The base's GetParentWindow is named outright: the override here asks for this page's own
    // window, which is the one being made.
    return gui::Window::Create(gui::WindowKind::kPage, FmxControl::GetParentWindow(), 0);
}

gui::Window FmxTabPageControl::GetParentWindow() {
    return GetWindow(true);
}

void FmxTabPageControl::PlaceWindow(bool vertical, int32_t pos, int32_t size) {
    PlaceContent(vertical, 0, size);  // inside the page window
    // The horizontal call only places the content; the window is moved, sized and shown once both
    // extents are known.
    if (!vertical) return;
    gui::Window page = GetWindow(true);
    if (page.IsEmpty()) return;
    if (InTabControl()) {
        page.SetPosSize(0, 0, GetPlacedSize(false), size, gui::kPosSizeSize);  // the tab control places its pages
    } else {
        page.SetPosSize(GetPlacedPos(false), pos, GetPlacedSize(false), size);
    }
    page.Show(!IsHidden());
}
