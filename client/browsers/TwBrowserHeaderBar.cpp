#include "client/browsers/TwBrowserHeaderBar.h"

#include "client/browsers/TwListBrowser.h"
#include "platform/gui/header_bar.h"
#include "platform/gui/settings.h"

TwBrowserHeaderBar::TwBrowserHeaderBar(TwListBrowser& owner, gui::HeaderBar& bar) : owner_(owner), bar_(bar) {
    bar_.SetClickHandler([this](uint16_t id) { Click(id); });
    bar_.SetDoubleClickHandler([this](uint16_t id) { DoubleClick(id); });
    bar_.SetContextMenuHandler([this](int32_t x, int32_t y) { return owner_.HeaderContextMenu(x, y); });
}

TwBrowserHeaderBar::~TwBrowserHeaderBar() {
    sortTimer_.Stop();
    bar_.SetClickHandler(nullptr);
    bar_.SetDoubleClickHandler(nullptr);
    bar_.SetContextMenuHandler(nullptr);
}

void TwBrowserHeaderBar::Click(uint16_t columnId) {
    if (!timerMade_) {
        sortTimer_.SetTimeout(gui::Settings::GetStyle().doubleClickTime);
        sortTimer_.SetHandler([this] { owner_.SortByColumn(clicked_); });
        timerMade_ = true;
    }
    clicked_ = columnId;
    sortTimer_.Start();
}

void TwBrowserHeaderBar::DoubleClick(uint16_t columnId) {
    sortTimer_.Stop();
    clicked_ = columnId;
    owner_.AutoSizeColumn(columnId);
}
