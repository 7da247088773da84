#include "platform/gui/window.h"

#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "platform/gui/application.h"
#include "platform/gui/window_bridge.h"
#include "platform/gui/window_slot.h"

namespace gui {

namespace {

// The kinds a style bit means something on.
enum KindSet : uint16_t {
    kOnPlain = 1 << 0,   // child, top, page
    kOnDialog = 1 << 1,
    kOnEdit = 1 << 2,
    kOnButton = 1 << 3,  // push, OK, Cancel
    kOnText = 1 << 4,
    kOnAll = 0x1F,
};

enum class StyleMeaning : uint8_t { kBorder, kHidden, kTabStop, kReadOnly, kWordBreak, kDefaultButton };

struct StyleBit {
    uint32_t bit;
    uint16_t kinds;
    StyleMeaning meaning;
};
constexpr StyleBit kWindowStyles[] = {
    {kStyleBorder, kOnPlain | kOnEdit | kOnText, StyleMeaning::kBorder},
    {kStyleHidden, kOnAll, StyleMeaning::kHidden},
    {kStyleTabStop, kOnAll, StyleMeaning::kTabStop},
    {kStyleReadOnly, kOnEdit, StyleMeaning::kReadOnly},
    {kStyleWordBreak, kOnText, StyleMeaning::kWordBreak},
    {kStyleDefaultButton, kOnButton, StyleMeaning::kDefaultButton},
};

uint16_t KindSetOf(WindowKind kind) {
    switch (kind) {
        case WindowKind::kChild:
        case WindowKind::kTop:
        case WindowKind::kPage: return kOnPlain;
        case WindowKind::kDialog: return kOnDialog;
        case WindowKind::kEdit: return kOnEdit;
        case WindowKind::kPushButton:
        case WindowKind::kOkButton:
        case WindowKind::kCancelButton: return kOnButton;
        case WindowKind::kFixedText: return kOnText;
    }
    return 0;
}

bool IsControl(WindowKind kind) {
    return (KindSetOf(kind) & (kOnEdit | kOnButton | kOnText)) != 0;
}

QWidget* MakeWidget(WindowKind kind, QWidget* parent) {
    switch (kind) {
        case WindowKind::kChild:
        case WindowKind::kPage: return new QWidget(parent);
        case WindowKind::kTop: return new QWidget(parent, Qt::Window);
        case WindowKind::kDialog: return new QDialog(parent);
        case WindowKind::kEdit: return new QLineEdit(parent);
        case WindowKind::kPushButton:
        case WindowKind::kOkButton:
        case WindowKind::kCancelButton: return new QPushButton(parent);
        case WindowKind::kFixedText: return new QLabel(parent);
    }
    return nullptr;
}

void ApplyStyle(QWidget* w, WindowKind kind, uint32_t style) {
    const uint16_t kinds = KindSetOf(kind);
    for (const StyleBit& s : kWindowStyles) {
        if ((style & s.bit) == 0 || (s.kinds & kinds) == 0) continue;
        switch (s.meaning) {
            case StyleMeaning::kBorder:
                if (auto* label = qobject_cast<QLabel*>(w)) label->setFrameStyle(QFrame::Box);
                break;
            case StyleMeaning::kHidden: break;  // read by Create
            case StyleMeaning::kTabStop: w->setFocusPolicy(Qt::StrongFocus); break;
            case StyleMeaning::kReadOnly: static_cast<QLineEdit*>(w)->setReadOnly(true); break;
            case StyleMeaning::kWordBreak: static_cast<QLabel*>(w)->setWordWrap(true); break;
            case StyleMeaning::kDefaultButton: static_cast<QPushButton*>(w)->setDefault(true); break;
        }
    }
    if (kind == WindowKind::kEdit && (style & kStyleBorder) == 0) static_cast<QLineEdit*>(w)->setFrame(false);
}

// The dialog a button lies in; null when none.
QDialog* DialogAbove(QWidget* w) {
    for (QWidget* p = w; p != nullptr; p = p->parentWidget()) {
        if (auto* d = qobject_cast<QDialog*>(p)) return d;
    }
    return nullptr;
}

}  // namespace

Window Window::Create(WindowKind kind, const Window& parent, uint32_t style) {
    Application::Start();  // made on first use
    QWidget* parentWidget = WidgetOf(parent);
    if (parent.GetSlot() != nullptr && parentWidget == nullptr) return Window();  // parent is gone
    QWidget* w = MakeWidget(kind, parentWidget);
    if (w == nullptr) return Window();
    auto slot = std::make_shared<WindowSlot>();
    slot->widget = w;
    slot->kind = kind;
    slot->style = style;
    new WindowBridge(w, slot);  // owned by w
    ApplyStyle(w, kind, style);
    if (auto* button = qobject_cast<QPushButton*>(w)) {
        WindowSlot* raw = slot.get();  // the bridge keeps the slot while the button lives
        QObject::connect(button, &QPushButton::clicked, [raw, kind] {
            if (raw->widget == nullptr) return;
            if (kind == WindowKind::kOkButton || kind == WindowKind::kCancelButton) {
                if (QDialog* dialog = DialogAbove(raw->widget)) dialog->done(kind == WindowKind::kOkButton ? 1 : 0);
                return;
            }
            const std::function<void()> click = raw->click;
            if (click) click();
        });
        if (kind == WindowKind::kOkButton) button->setText(QStringLiteral("OK"));
        if (kind == WindowKind::kCancelButton) button->setText(QStringLiteral("Cancel"));
    }
    if (IsControl(kind) && parentWidget != nullptr && (style & kStyleHidden) == 0) w->show();
    return Window(std::move(slot));
}

bool Window::IsEmpty() const {
    return WidgetOf(*this) == nullptr;
}

void Window::Destroy() {
    delete WidgetOf(*this);  // its children go with it; QPointer empties every slot
}

WindowKind Window::GetKind() const {
    return slot_ ? slot_->kind : WindowKind::kChild;
}

uint32_t Window::GetStyle() const {
    return IsEmpty() ? 0 : slot_->style;
}

void Window::SetHandler(WindowHandler* handler) {
    if (IsEmpty()) return;
    slot_->handler = handler;
    // A handler hears the pointer move with no button held too.
    if (QWidget* w = WidgetOf(*this); w != nullptr && handler != nullptr) w->setMouseTracking(true);
}

void Window::SetClickHandler(std::function<void()> handler) {
    if (!IsEmpty()) slot_->click = std::move(handler);
}

void Window::Show(bool show) {
    if (QWidget* w = WidgetOf(*this)) w->setVisible(show);
}

bool Window::IsVisible() const {
    QWidget* w = WidgetOf(*this);
    return w != nullptr && w->isVisible();
}

void Window::Enable(bool enable) {
    if (QWidget* w = WidgetOf(*this)) w->setEnabled(enable);
}

bool Window::IsEnabled() const {
    QWidget* w = WidgetOf(*this);
    return w != nullptr && w->isEnabled();
}

void Window::SetPosSize(int32_t x, int32_t y, int32_t width, int32_t height, uint16_t flags) {
    QWidget* w = WidgetOf(*this);
    if (w == nullptr) return;
    const QPoint pos = w->pos();
    const QSize size = w->size();
    w->move((flags & kPosSizeX) ? x : pos.x(), (flags & kPosSizeY) ? y : pos.y());
    w->resize((flags & kPosSizeWidth) ? std::max(0, width) : size.width(),
              (flags & kPosSizeHeight) ? std::max(0, height) : size.height());
}

Point Window::GetPos() const {
    QWidget* w = WidgetOf(*this);
    return w != nullptr ? Point{w->x(), w->y()} : Point{};
}

Size Window::GetSize() const {
    QWidget* w = WidgetOf(*this);
    return w != nullptr ? Size{w->frameGeometry().width(), w->frameGeometry().height()} : Size{};
}

Size Window::GetOutputSize() const {
    QWidget* w = WidgetOf(*this);
    return w != nullptr ? Size{w->width(), w->height()} : Size{};
}

void Window::SetText(std::string_view text) {
    QWidget* w = WidgetOf(*this);
    if (w == nullptr) return;
    const QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        edit->setText(s);
    } else if (auto* button = qobject_cast<QPushButton*>(w)) {
        button->setText(s);
    } else if (auto* label = qobject_cast<QLabel*>(w)) {
        label->setText(s);
    } else {
        w->setWindowTitle(s);
    }
}

std::string Window::GetText() const {
    QWidget* w = WidgetOf(*this);
    if (w == nullptr) return {};
    QString s;
    if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        s = edit->text();
    } else if (auto* button = qobject_cast<QPushButton*>(w)) {
        s = button->text();
    } else if (auto* label = qobject_cast<QLabel*>(w)) {
        s = label->text();
    } else {
        s = w->windowTitle();
    }
    return s.toStdString();
}

void Window::SetName(std::string_view name) {
    if (QWidget* w = WidgetOf(*this)) w->setObjectName(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
}

std::string Window::GetName() const {
    QWidget* w = WidgetOf(*this);
    return w != nullptr ? w->objectName().toStdString() : std::string();
}

Window Window::FindChild(std::string_view name) const {
    QWidget* w = WidgetOf(*this);
    if (w == nullptr || name.empty()) return Window();
    const QString wanted = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    for (QWidget* child : w->findChildren<QWidget*>(wanted)) {
        if (WindowBridge::Find(child) != nullptr) return WindowOf(child);
    }
    return Window();
}

void Window::Invalidate() {
    if (QWidget* w = WidgetOf(*this)) w->update();
}

void Window::Invalidate(const Rect& area) {
    QWidget* w = WidgetOf(*this);
    if (w != nullptr && !area.IsEmpty()) w->update(area.left, area.top, area.GetWidth(), area.GetHeight());
}

void Window::Update() {
    if (QWidget* w = WidgetOf(*this)) w->repaint();
}

void Window::Scroll(int32_t dx, int32_t dy) {
    if (QWidget* w = WidgetOf(*this)) w->scroll(dx, dy);
}

void Window::GrabFocus() {
    if (QWidget* w = WidgetOf(*this)) w->setFocus(Qt::OtherFocusReason);
}

bool Window::HasFocus() const {
    QWidget* w = WidgetOf(*this);
    return w != nullptr && w->hasFocus();
}

bool Window::IsDescendant(const Window& other) const {
    QWidget* w = WidgetOf(*this);
    QWidget* o = WidgetOf(other);
    return w != nullptr && o != nullptr && (w == o || w->isAncestorOf(o));
}

Window Window::GetParent() const {
    QWidget* w = WidgetOf(*this);
    return w != nullptr ? WindowOf(w->parentWidget()) : Window();
}

void Window::Click() {
    if (auto* button = qobject_cast<QPushButton*>(WidgetOf(*this))) button->click();
}

bool Window::operator==(const Window& other) const {
    return WidgetOf(*this) == WidgetOf(other);
}

}  // namespace gui
