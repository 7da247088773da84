/*
 * Shows the box and then pumps the event queue once, with user input held back, so the text is
 * painted even if the caller keeps the GUI thread busy from then on.
 */
#include "platform/gui/modeless_box.h"

#include <QApplication>
#include <QMessageBox>
#include <string>

#include "platform/gui/message_box.h"
#include "platform/gui/test_hooks.h"

namespace gui {

struct ModelessBox::Shown {
    QMessageBox box;
};

ModelessBox::ModelessBox(uint32_t style, std::string_view text, uint16_t resId) {
    if (test::IsEnabled()) {
        (void)test::detail::LogMessageBox({resId, std::string(text), style, MessageBox::kDefaultTitle}, kAnswerOk);
        return;
    }
    shown_ = std::make_unique<Shown>();
    shown_->box.setWindowTitle(QString::fromUtf8(MessageBox::kDefaultTitle));
    shown_->box.setIcon(QMessageBox::Information);
    shown_->box.setText(QString::fromStdString(std::string(text)));
    shown_->box.setStandardButtons(QMessageBox::NoButton);
    shown_->box.setModal(false);
    shown_->box.show();
    // Drawn before the work it announces starts.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// Defined here because unique_ptr needs the complete Shown to delete it; the header only declares
// that type.
ModelessBox::~ModelessBox() = default;

}  // namespace gui
