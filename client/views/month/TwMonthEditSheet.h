// The month sheet's title editing parts: the hidden editor window over an
// entry, the text engine of the edited title with its view in that window,
// a second engine that measures texts in the cell font, and the timer that
// tells a click on a selected entry from a double click (it waits the
// system's double-click time plus one millisecond). GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "client/views/month/TwMonthSheetBase.h"
#include "client/views/month/TwMonthTitleEditWindow.h"
#include "platform/gui/text_engine.h"
#include "platform/gui/text_view.h"
#include "platform/gui/timer.h"
#include "platform/gui/window.h"

class TwMonthEditSheet : public TwMonthSheetBase {
public:
    TwMonthEditSheet(TwMonthViewBase& owner, TwMonthLayout& layout, const gui::Window& viewWindow,
                     std::function<void()> onStartup);
    ~TwMonthEditSheet() override;

    // Both engines take the font, with no text.
    void SetCellFont(const gui::Font& font);
    // One line of the cell font.
    int32_t GetTextHeight() const;
    // Pixel width of text in font.
    int32_t MeasureText(const gui::Font& font, std::string_view text) const;
    // Starts the click timer for the system's double-click time as it is now.
    void StartClickTimer();
    // A key of the editor window; the full sheet ends or passes on edits.
    virtual bool TitleEditKey(const gui::KeyEvent& /*key*/) { return false; }

    TwMonthTitleEditWindow titleEditWindow;
    std::unique_ptr<gui::TextEngine> titleEditEngine;
    std::unique_ptr<gui::TextEngine> textMeasureEngine;
    std::unique_ptr<gui::TextView> titleEditView;
    gui::Timer clickTimer;
};
