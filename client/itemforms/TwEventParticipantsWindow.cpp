/*
 * Retitles the name column in the caller's config, builds the splitter from that config inside a
 * new child window, and stretches it over that window at each resize.
 */
#include "client/itemforms/TwEventParticipantsWindow.h"

#include "client/options/TwParticipantBrowserConfig.h"

TwEventParticipantsWindow::TwEventParticipantsWindow(const gui::Window& parent, const LocalDataViewRef& dataView,
                                                       TwFrame* frame, TwParticipantBrowserConfig& config)
    : window_(gui::Window::Create(gui::WindowKind::kChild, parent, 0)) {
    // Beside the busy view the name column gets its own title.
    TwBrowserColumnConfigList& columns = config.Columns;
    // The test decrements before the body runs: three columns give 2, 1, 0, and none skips the
    // loop.
    for (uint16_t i = columns.Count(); i-- > 0;) {
        if (columns.At(i)->Field != binding::UString(u"Name")) continue;
        columns.At(i)->Header = kNameHeader;
        break;
    }
    child_ = std::make_unique<TwParticipantsBusySplitter>(window_, dataView, frame, config);
    GetListWindow().SetHelpPaths(binding::UString(kBrowserHelpPath), binding::UString(kNameFieldHelpPath));
    // Set only after child_ exists, because OnResize uses it unchecked.
    window_.SetHandler(this);
    window_.Show();
}

TwEventParticipantsWindow::~TwEventParticipantsWindow() {
    // Detached first, so no resize finds child_ already null.
    window_.SetHandler(nullptr);
    child_.reset();
    window_.Destroy();
}

void TwEventParticipantsWindow::OnResize() {
    const gui::Size size = window_.GetOutputSize();
    gui::Window child = child_->GetWindow();
    child.SetPosSize(0, 0, size.width, size.height);
}
