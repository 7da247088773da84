/*
 * Owns the engines, view, window and timer for editing a title in place and for measuring text.
 * The constructor wires them in order of dependence and the destructor takes them apart in
 * reverse. The window holds only plain pointers to the engine and view, which the sheet owns.
 */
#include "client/views/month/TwMonthEditSheet.h"

#include <utility>

#include "platform/gui/settings.h"

namespace {

// The engines lay out on a paper this small until an edit places them.
constexpr gui::Size kEditPaper{10, 10};

}  // namespace

TwMonthEditSheet::TwMonthEditSheet(TwMonthViewBase& owner, TwMonthLayout& layout, const gui::Window& viewWindow,
                                   std::function<void()> onStartup)
    : TwMonthSheetBase(owner, layout, std::move(onStartup)), titleEditWindow(*this, viewWindow) {
    clickTimer.SetTimeout(gui::Settings::GetStyle().doubleClickTime + 1);
    titleEditEngine = std::make_unique<gui::TextEngine>();
    titleEditEngine->SetPaperSize(kEditPaper);
    // The view refers to the engine and the window, so both must exist before it.
    titleEditView = std::make_unique<gui::TextView>(*titleEditEngine, titleEditWindow.GetWindow());
    textMeasureEngine = std::make_unique<gui::TextEngine>();
    textMeasureEngine->SetPaperSize(kEditPaper);
    titleEditWindow.SetEditor(titleEditEngine.get(), titleEditView.get());
    gui::OutputDevice(titleEditWindow.GetWindow()).SetMapMode({gui::kMapPixel, {0, 0}});
}

TwMonthEditSheet::~TwMonthEditSheet() {
    clickTimer.Stop();
    // The window must let go of both pointers before their objects are destroyed, and the view
    // goes before the engine it refers to. The timer is stopped first so that no click arrives
    // halfway.
    titleEditWindow.SetEditor(nullptr, nullptr);
    titleEditView.reset();
    titleEditEngine.reset();
    textMeasureEngine.reset();
}

void TwMonthEditSheet::SetCellFont(const gui::Font& font) {
    // Both engines get the same font, so measured heights match the edited title.
    for (gui::TextEngine* engine : {titleEditEngine.get(), textMeasureEngine.get()}) {
        engine->SetDefaultFont(font);
        engine->SetText("");
    }
}

void TwMonthEditSheet::StartClickTimer() {
    // One millisecond past a double click: a second press stops it first.
    clickTimer.SetTimeout(gui::Settings::GetStyle().doubleClickTime + 1);
    clickTimer.Start();
}

int32_t TwMonthEditSheet::GetTextHeight() const { return titleEditEngine->GetLineHeight(); }

int32_t TwMonthEditSheet::MeasureText(const gui::Font& font, std::string_view text) const {
    // Measures on the edit window's device and leaves the text engines untouched.
    gui::OutputDevice device(titleEditWindow.GetWindow());
    device.SetFont(font);
    return device.GetTextSize(text).width;
}
