/*
 * Shows the items as a tool box with one button per line and measures itself by asking that
 * window. Items and handler must be set before the first measuring or showing, since CreateWindow
 * copies both into the window it makes.
 */
#include "client/forms/FmxVToolBoxControl.h"

#include <algorithm>

#include "client/forms/FmxRecordReader.h"
#include "platform/gui/tool_box.h"

FmxVToolBoxControl::FmxVToolBoxControl(FmxControl* parent, FmxControlList& list, FmxControlHandler* handler,
                                       const TwResId& id, bool readNow)
    : FmxControl(parent, list, handler, id, kType) {
    if (readNow) ReadRecord([this](FmxRecordReader& r) { ReadControlPart(r); });
}

FmxVToolBoxControl::FmxVToolBoxControl(FmxControl* parent, FmxControlList& list) : FmxControl(parent, list) {}

FmxVToolBoxControl::~FmxVToolBoxControl() {
    // Passing false asks only for an existing window, so none is made just to be destroyed.
    GetWindow(false).Destroy();
}

gui::Window FmxVToolBoxControl::CreateWindow() {
    gui::ToolBox box = gui::ToolBox::Create(GetParentWindow(), 0);
    box.SetAlign(gui::kToolBoxAlignBlock);
    // Button ids are the item index plus one, so the first item has id 1. The bound keeps the
    // largest id at 0xFFFE, within 16 bits.
    for (size_t i = 0; i < items_.size() && i < 0xFFFE; ++i) {
        if (i > 0) box.InsertBreak();
        (void)box.InsertItem(static_cast<uint16_t>(i + 1), items_[i].ToBytes(binding::UString::kCharsetUtf8));
    }
    std::function<void()> select = select_;
    box.SetSelectHandler([select] {
        if (select) select();
    });
    box.CheckItem(1);
    return box;
}

int32_t FmxVToolBoxControl::Needed(bool vertical) {
    const gui::ToolBox box = gui::ToolBox::From(GetWindow(true));
    // Each item has its own line, so the item count is the line count; the cap keeps 65536 items
    // from turning into 0.
    const gui::Size size = box.CalcWindowSize(static_cast<uint16_t>(std::min<size_t>(items_.size(), 0xFFFF)));
    return vertical ? size.height : size.width;
}

int32_t FmxVToolBoxControl::CalcMinSize(bool vertical) {
    return GetRecordMin(vertical) != kUnset ? GetRecordMin(vertical) : Needed(vertical);
}

int32_t FmxVToolBoxControl::CalcPrefSize(bool vertical) {
    return GetRecordPref(vertical) != kUnset ? GetRecordPref(vertical) : Needed(vertical);
}

int32_t FmxVToolBoxControl::CalcMaxSize(bool vertical) {
    return GetRecordMax(vertical) != kUnset ? GetRecordMax(vertical) : Needed(vertical);
}
