#include "platform/gui/message_box.h"

#include <QAbstractButton>
#include <QMessageBox>

#include "platform/gui/application.h"
#include "platform/gui/box_placement.h"
#include "platform/gui/test_hooks.h"
#include "platform/gui/tracking.h"
#include "platform/gui/window_slot.h"

namespace gui {

namespace {

struct ButtonSet {
    uint32_t style;
    QMessageBox::StandardButtons buttons;
    int16_t first;
};
const ButtonSet kButtonSets[] = {
    {kMessageOk, QMessageBox::Ok, kAnswerOk},
    {kMessageOkCancel, QMessageBox::Ok | QMessageBox::Cancel, kAnswerOk},
    {kMessageYesNo, QMessageBox::Yes | QMessageBox::No, kAnswerYes},
    {kMessageYesNoCancel, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, kAnswerYes},
    {kMessageRetryCancel, QMessageBox::Retry | QMessageBox::Cancel, kAnswerRetry},
};

const ButtonSet& ButtonsOf(uint32_t style) {
    for (const ButtonSet& set : kButtonSets) {
        if (set.style == (style & 0xFF)) return set;
    }
    return kButtonSets[0];
}

int16_t AnswerOf(int button) {
    switch (button) {
        case QMessageBox::Ok: return kAnswerOk;
        case QMessageBox::Yes: return kAnswerYes;
        case QMessageBox::No: return kAnswerNo;
        case QMessageBox::Retry: return kAnswerRetry;
        default: return kAnswerCancel;
    }
}

QMessageBox::StandardButton ButtonOf(int16_t answer) {
    switch (answer) {
        case kAnswerOk: return QMessageBox::Ok;
        case kAnswerYes: return QMessageBox::Yes;
        case kAnswerNo: return QMessageBox::No;
        case kAnswerRetry: return QMessageBox::Retry;
        default: return QMessageBox::Cancel;
    }
}

QMessageBox::Icon IconOf(uint32_t style) {
    switch (style & 0xFF00) {
        case kMessageQuestion: return QMessageBox::Question;
        case kMessageWarning: return QMessageBox::Warning;
        case kMessageError: return QMessageBox::Critical;
        default: return QMessageBox::Information;
    }
}

// Placed once Qt has laid it out, as it is shown: only then does it take
// its size (a long text wraps narrower than adjustSize() gives), so a box
// placed before would stand off its window's middle, or off the screen.
class PlacedMessageBox final : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent* event) override {
        QMessageBox::showEvent(event);
        PlaceOverProgramWindow(this);
    }
};

}  // namespace

MessageBox::MessageBox(const Window& parent, uint32_t style, std::string_view text, uint16_t resId)
    : parent_(parent), style_(style), text_(text), resId_(resId) {}

void MessageBox::SetButtonText(int16_t answer, std::string_view text) {
    buttonTexts_.emplace_back(answer, std::string(text));
}

void MessageBox::Close() {
    if (shown_ != nullptr) shown_->reject();
}

int16_t MessageBox::Execute() {
    const ButtonSet& set = ButtonsOf(style_);
    CancelTracking();  // else its grab keeps the box's clicks
    if (test::IsEnabled() && !Application::IsGuiThread()) {
        return test::detail::LogMessageBox({resId_, text_, style_, title_}, set.first);
    }
    PlacedMessageBox box(IconOf(style_), QString::fromStdString(title_), QString::fromStdString(text_), set.buttons,
                         WidgetOf(parent_));
    for (const auto& [answer, text] : buttonTexts_) {
        if (QAbstractButton* button = box.button(ButtonOf(answer))) button->setText(QString::fromStdString(text));
    }
    if (test::IsEnabled()) {
        // Laid out and placed as it would be shown, but never on a screen
        // and never modal: no other window hears of it.
        box.setWindowModality(Qt::NonModal);
        box.setAttribute(Qt::WA_DontShowOnScreen);
        box.show();
        const Rect placed = box.testAttribute(Qt::WA_Moved)
                                ? Rect::FromPosSize({box.x(), box.y()}, {box.width(), box.height()})
                                : Rect();
        box.hide();
        return test::detail::LogMessageBox({resId_, text_, style_, title_, placed}, set.first);
    }
    const BusyScope busy;
    const GlobalLockRelease letGo;  // the modal loop takes it per event
    shown_ = &box;
    const int button = box.exec();
    shown_ = nullptr;
    return AnswerOf(button);
}

}  // namespace gui
