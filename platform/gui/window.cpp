/*
 * Makes Qt widgets for the window kinds and works on them through light handles that share a slot.
 * Create builds the widget, fills a WindowSlot, ties the two with a WindowBridge that the widget
 * owns, applies the style bits and hooks up button clicks. Later calls fetch the live widget
 * through WidgetOf; once it is destroyed they do nothing or give a neutral value. Texts, pointers
 * and images are translated between the program's form and Qt's, with widget properties keeping
 * what Qt's form would lose.
 */
#include "platform/gui/window.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <vector>

#include "platform/gui/application.h"
#include "platform/gui/image.h"
#include "platform/gui/image_data.h"
#include "platform/gui/window_bridge.h"
#include "platform/gui/drop_down_widget.h"
#include "platform/gui/window_slot.h"
#include "platform/gui/invalidation_log.h"

namespace gui {

namespace {

// The kinds a style bit means something on.
enum KindSet : uint16_t {
    // One bit for each family, so that a row of kWindowStyles can name several at once; KindSetOf
    // gives exactly one.
    kOnPlain = 1 << 0,   // child, top, page
    kOnDialog = 1 << 1,
    kOnEdit = 1 << 2,    // single-line edit
    kOnButton = 1 << 3,  // push, OK, Cancel, Help, image
    kOnText = 1 << 4,
    kOnMultiLine = 1 << 5,
    kOnOther = 1 << 6,  // every other control
    // Covers the seven bits above; a new family needs a wider mask here, or the styles meant for
    // all kinds would pass it by.
    kOnAll = 0x7F,
};

enum class StyleMeaning : uint8_t { kBorder, kHidden, kTabStop, kReadOnly, kWordBreak, kPassword, kDefaultButton };

// One row of the style table. kinds limits where the bit counts, and ApplyStyle relies on it for
// its unchecked casts: a row that names a family with another widget class needs a matching branch
// there.
struct StyleBit {
    uint32_t bit;
    uint16_t kinds;
    StyleMeaning meaning;
};
// kStyleGroupStart, kStyleVertical, kStyleHorizontal and kStyleDropDown are
// read by the controls that know them, when they are made; kStyleNoTitle by
// MakeWidget, for top windows.
constexpr StyleBit kWindowStyles[] = {
    {kStyleBorder, kOnPlain | kOnEdit | kOnMultiLine | kOnText, StyleMeaning::kBorder},
    {kStyleHidden, kOnAll, StyleMeaning::kHidden},
    {kStyleTabStop, kOnAll, StyleMeaning::kTabStop},
    {kStyleReadOnly, kOnEdit | kOnMultiLine, StyleMeaning::kReadOnly},
    {kStyleWordBreak, kOnText, StyleMeaning::kWordBreak},
    {kStylePassword, kOnEdit | kOnMultiLine, StyleMeaning::kPassword},
    {kStyleDefaultButton, kOnButton, StyleMeaning::kDefaultButton},
};

// A kind not listed here falls into kOnOther and so counts as a control, as check boxes and list
// boxes do. A new kind that is a window of its own must be listed, or Create would show it at once
// under its parent.
uint16_t KindSetOf(WindowKind kind) {
    switch (kind) {
        case WindowKind::kChild:
        case WindowKind::kTop:
        case WindowKind::kPage: return kOnPlain;
        case WindowKind::kDialog: return kOnDialog;
        case WindowKind::kEdit: return kOnEdit;
        case WindowKind::kMultiLineEdit: return kOnMultiLine;
        case WindowKind::kPushButton:
        case WindowKind::kOkButton:
        case WindowKind::kCancelButton:
        case WindowKind::kHelpButton:
        case WindowKind::kImageButton: return kOnButton;
        case WindowKind::kFixedText: return kOnText;
        default: return kOnOther;
    }
}

// Create shows a control that has a parent right away unless it has kStyleHidden; plain windows,
// pages and dialogs stay hidden until Show.
bool IsControl(WindowKind kind) {
    return (KindSetOf(kind) & (kOnPlain | kOnDialog)) == 0;
}

// The widget belongs to parent when there is one. A kind that matches no case gives null, which
// Create turns into an empty window.
QWidget* MakeWidget(WindowKind kind, QWidget* parent, uint32_t style) {
    switch (kind) {
        case WindowKind::kChild:
        case WindowKind::kPage: return new QWidget(parent);
        case WindowKind::kTop:
            // Without the title hints the window manager is asked for no
            // decorations at all: Qt has no border without a title bar.
            return new QWidget(parent, (style & kStyleNoTitle) != 0 ? Qt::Window | Qt::CustomizeWindowHint : Qt::Window);
        case WindowKind::kDialog: return new QDialog(parent);
        case WindowKind::kEdit: {
            auto* edit = new QLineEdit(parent);
            edit->setMaxLength(0xFFFF);  // the longest text of the system, where Qt would cut at 32767
            return edit;
        }
        case WindowKind::kMultiLineEdit: return new QPlainTextEdit(parent);
        case WindowKind::kPushButton:
        case WindowKind::kOkButton:
        case WindowKind::kCancelButton:
        case WindowKind::kHelpButton:
        case WindowKind::kImageButton: return new QPushButton(parent);
        case WindowKind::kFixedText: {
            auto* label = new QLabel(parent);
            label->setTextFormat(Qt::PlainText);  // a text is shown as it is, never read as markup
            return label;
        }
        case WindowKind::kImageControl: return new QLabel(parent);
        case WindowKind::kCheckBox: return new QCheckBox(parent);
        case WindowKind::kRadioButton: return MakeRadioWidget(parent);
        case WindowKind::kFixedLine: {
            auto* line = new QFrame(parent);
            line->setFrameShape((style & kStyleVertical) ? QFrame::VLine : QFrame::HLine);
            line->setFrameShadow(QFrame::Sunken);
            return line;
        }
        case WindowKind::kGroupBox: return new QGroupBox(parent);
        case WindowKind::kNumericField:
        case WindowKind::kDateField:
        case WindowKind::kTimeField: return MakeFieldWidget(kind, parent);
        case WindowKind::kListBox:
            // The style picks the widget class here, once: a later SetStyle stores the bit but
            // cannot turn an open list into a drop-down one.
            if (style & kStyleDropDown) return MakeDropListWidget(parent);
            return new QListWidget(parent);
        case WindowKind::kComboBox: return MakeComboWidget(parent);
        case WindowKind::kTabControl: return MakeTabWidget(parent);
        case WindowKind::kToolBox: return MakeToolBoxWidget(parent);
        case WindowKind::kScrollBar: return MakeScrollBarWidget(parent, (style & kStyleVertical) != 0);
        case WindowKind::kSplitWindow: return MakeSplitWidget(parent);
        case WindowKind::kProgressBar: return MakeProgressBarWidget(parent);
        case WindowKind::kScrollBarBox: {
            auto* box = new QWidget(parent);
            box->setAutoFillBackground(true);
            return box;
        }
    }
    return nullptr;
}

// A multi-line password edit: its lines drawn as rows of bullets, and its
// text kept off the clipboard and out of drags (no mouse selection, no copy
// or cut, no context menu). Lives while the style is on.
class MaskedLines : public QObject {
public:
    // Two filters are needed because Qt sends paint events to the viewport and key events to the
    // edit itself. The edit is also the QObject parent, which lets ApplyStyle find the mask again
    // and deletes it along with the edit.
    explicit MaskedLines(QPlainTextEdit* edit) : QObject(edit), edit_(edit), viewport_(edit->viewport()) {
        setObjectName(kName);
        viewport_->installEventFilter(this);
        edit->installEventFilter(this);
        edit->setContextMenuPolicy(Qt::NoContextMenu);
        edit->setTextInteractionFlags(Qt::TextEditable | Qt::TextSelectableByKeyboard);
        viewport_->update();
    }
    // Takes the mask away (not when the edit goes: it is half destroyed then).
    void Remove() {
        // The update only queues a paint, so it runs after the delete, when QObject's destructor
        // has taken both filters off and the edit draws its own text again. No member may be
        // touched after the delete.
        edit_->setContextMenuPolicy(Qt::DefaultContextMenu);
        edit_->setTextInteractionFlags(Qt::TextEditorInteraction);
        viewport_->update();
        delete this;
    }
    // The class has no Q_OBJECT, so findChild cannot tell it from other QObjects by type: the name
    // alone finds the mask, and no other direct child of the edit may use it.
    static constexpr char kName[] = "twMaskedLines";

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        // Paints in place of the edit: the true returned below keeps the viewport's own painting,
        // and with it the readable text, from running.
        if (watched == viewport_ && e->type() == QEvent::Paint) {
            QPainter painter(viewport_);
            painter.fillRect(viewport_->rect(), edit_->palette().base());
            painter.setPen(edit_->palette().text().color());
            const QFontMetrics metrics(edit_->font());
            const int margin = static_cast<int>(edit_->document()->documentMargin());
            // drawText takes the baseline, not the top, hence the ascent. With margin 4, ascent 12
            // and height 15 the rows sit at 16, 31, 46.
            int y = margin + metrics.ascent();
            for (const QString& line : edit_->toPlainText().split(u'\n')) {
                // One bullet for each UTF-16 unit, so "ab" and "cde" on two lines give rows of 2
                // and 3, and a character outside the basic plane gives two bullets.
                painter.drawText(margin, y, QString(line.size(), QChar(0x2022)));
                y += metrics.height();
            }
            return true;
        }
        // Qt asks with ShortcutOverride before it looks for a shortcut. Accepting it makes the key
        // arrive as a plain KeyPress, which is swallowed here too, so neither an action nor the
        // edit sees the copy or cut.
        if (watched == edit_ && (e->type() == QEvent::KeyPress || e->type() == QEvent::ShortcutOverride)) {
            const auto* key = static_cast<QKeyEvent*>(e);
            if (key->matches(QKeySequence::Copy) || key->matches(QKeySequence::Cut)) {
                e->accept();
                return true;
            }
        }
        return false;
    }

private:
    QPlainTextEdit* edit_;  // the parent: outlives this
    QWidget* viewport_;     // the edit's child, deleted with it
};

// Sets what each bit of style means on kind, and clears what a bit that is
// off would mean (so SetStyle can take a meaning away).
void ApplyStyle(QWidget* w, WindowKind kind, uint32_t style) {
    const uint16_t kinds = KindSetOf(kind);
    for (const StyleBit& s : kWindowStyles) {
        // Skipping foreign rows is what makes the static_casts below valid: kWordBreak reaches
        // only fixed texts, which are QLabels, and kDefaultButton only the push button family,
        // which are QPushButtons.
        if ((s.kinds & kinds) == 0) continue;
        const bool on = (style & s.bit) != 0;
        switch (s.meaning) {
            case StyleMeaning::kBorder:
                if (auto* label = qobject_cast<QLabel*>(w)) label->setFrameStyle(on ? QFrame::Box : QFrame::NoFrame);
                if (auto* edit = qobject_cast<QLineEdit*>(w)) edit->setFrame(on);
                if (auto* text = qobject_cast<QPlainTextEdit*>(w)) text->setFrameShape(on ? QFrame::StyledPanel : QFrame::NoFrame);
                break;
            case StyleMeaning::kHidden: break;  // read by Create
            case StyleMeaning::kTabStop:
                if (on) w->setFocusPolicy(Qt::StrongFocus);
                break;
            case StyleMeaning::kReadOnly:
                if (auto* edit = qobject_cast<QLineEdit*>(w)) edit->setReadOnly(on);
                if (auto* text = qobject_cast<QPlainTextEdit*>(w)) text->setReadOnly(on);
                break;
            case StyleMeaning::kWordBreak: static_cast<QLabel*>(w)->setWordWrap(on); break;
            case StyleMeaning::kPassword: {
                if (auto* lines = qobject_cast<QPlainTextEdit*>(w)) {
                    auto* mask = lines->findChild<MaskedLines*>(MaskedLines::kName, Qt::FindDirectChildrenOnly);
                    // The check for a mask already there matters because SetStyle applies the
                    // whole style again each time; without it every call would stack another pair
                    // of filters.
                    if (on && mask == nullptr) new MaskedLines(lines);  // owned by the edit
                    if (!on && mask != nullptr) mask->Remove();
                    break;
                }
                // Masked, and Qt then offers no copy or drag of the text.
                auto* edit = static_cast<QLineEdit*>(w);
                edit->setEchoMode(on ? QLineEdit::Password : QLineEdit::Normal);
                // Tells input methods and on-screen keyboards not to show, store or predict what
                // is typed. Turning the style off clears all hints of the edit, not just these
                // three.
                edit->setInputMethodHints(on ? Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText
                                             : Qt::ImhNone);
                break;
            }
            case StyleMeaning::kDefaultButton: static_cast<QPushButton*>(w)->setDefault(on); break;
        }
    }
}

// The dialog a button lies in; null when none.
QDialog* DialogAbove(QWidget* w) {
    // The search starts at w and the nearest dialog wins, so a button in a dialog that is owned by
    // another dialog ends the inner one only.
    for (QWidget* p = w; p != nullptr; p = p->parentWidget()) {
        if (auto* d = qobject_cast<QDialog*>(p)) return d;
    }
    return nullptr;
}

// The text a label was given, mnemonic marks and all.
constexpr const char* kLabelTextProperty = "twLabelText";

// text with each "~" mark dropped and "~~" as one "~".
QString WithoutMnemonic(const QString& text) {
    // Reads left to right, so a pair is taken before a single mark: "~~~x" becomes "~x", the first
    // two as a literal and the third dropped. A lone "~" at the end is dropped as well.
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'~') {
            out += text[i];
        } else if (i + 1 < text.size() && text[i + 1] == u'~') {
            out += u'~';
            ++i;
        }
    }
    return out;
}

}  // namespace

// Turns the program's mnemonic mark "~" into Qt's "&" and escapes what Qt would misread: "~Save &
// ~~Quit" becomes "&Save && ~Quit". The test for "~~" has to stand before the one for a single
// "~", or a literal tilde would come out as two marks.
QString ToQtLabel(std::string_view text) {
    const QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] == u'&') {
            out += QStringLiteral("&&");
        } else if (s[i] == u'~' && i + 1 < s.size() && s[i + 1] == u'~') {
            out += u'~';
            ++i;
        } else if (s[i] == u'~') {
            out += u'&';
        } else {
            out += s[i];
        }
    }
    return out;
}

// The way back from ToQtLabel: "&Save && ~Quit" gives "~Save & ~~Quit". A tilde in Qt's text is
// always a literal one, so it is doubled to survive another SetText.
std::string FromQtLabel(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'&' && i + 1 < text.size() && text[i + 1] == u'&') {
            out += u'&';
            ++i;
        } else if (text[i] == u'&') {
            out += u'~';
        } else if (text[i] == u'~') {
            out += QStringLiteral("~~");
        } else {
            out += text[i];
        }
    }
    return out.toStdString();
}

namespace {
Window& DefaultDialogParent() {  // GUI thread only
    // Built on first use and handed out by reference, so the getter and the setter share one
    // handle. When its widget is destroyed the handle reads as empty, and dialogs without a parent
    // of their own are then made with none.
    static Window parent;
    return parent;
}
}  // namespace

Window Window::GetDefaultDialogParent() { return DefaultDialogParent(); }

void Window::SetDefaultDialogParent(const Window& window) { DefaultDialogParent() = window; }

Window Window::Create(WindowKind kind, const Window& parent, uint32_t style) {
    if (!Application::CheckGuiThread("a window")) return Window();
    QWidget* parentWidget = WidgetOf(parent);
    // IsEmpty is also true for a parent that has been destroyed, so such a dialog goes to the
    // default parent. If there is no default either, the next line decides.
    if (kind == WindowKind::kDialog && parent.IsEmpty()) parentWidget = WidgetOf(DefaultDialogParent());
    // A handle without a slot means that no parent is wanted; one with a slot but no widget had a
    // parent that is gone. The second case fails, as the new window would otherwise turn up as an
    // unowned top-level one.
    if (parent.GetSlot() != nullptr && parentWidget == nullptr) return Window();  // parent is gone
    // Children go into the inner widget that ChildHost names, the same one that ChildWindows
    // lists, so GetChildCount and GetChild find them.
    if (parentWidget != nullptr) parentWidget = ChildHost(parentWidget);
    QWidget* w = MakeWidget(kind, parentWidget, style);
    if (w == nullptr) return Window();
    auto slot = std::make_shared<WindowSlot>();
    slot->widget = w;
    slot->kind = kind;
    slot->style = style;
    // The bridge holds a share of the slot, so the slot lives as long as the widget even when the
    // program drops all its handles.
    new WindowBridge(w, slot);  // owned by w
    ApplyStyle(w, kind, style);
    if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        WindowSlot* raw = slot.get();  // the bridge keeps the slot while the button lives
        QObject::connect(button, &QAbstractButton::clicked, [raw, kind] {
            if (raw->widget == nullptr) return;
            // Called through a copy: the handler may set another click handler or destroy the
            // button, and either could destroy the function while it is still running. For the
            // same reason raw is not used after the call.
            const std::function<void()> click = raw->click;
            if (click) {
                click();  // an owner that hears OK or Cancel ends the dialog itself
                return;
            }
            // Reached only without a click handler. OK ends the nearest dialog with 1 and Cancel
            // with 0; other buttons then do nothing.
            if (kind == WindowKind::kOkButton || kind == WindowKind::kCancelButton) {
                if (QDialog* dialog = DialogAbove(raw->widget)) dialog->done(kind == WindowKind::kOkButton ? 1 : 0);
            }
        });
        // Starting captions only; a later SetText replaces them.
        if (kind == WindowKind::kOkButton) button->setText(QStringLiteral("OK"));
        if (kind == WindowKind::kCancelButton) button->setText(QStringLiteral("Cancel"));
        if (kind == WindowKind::kHelpButton) button->setText(QStringLiteral("Help"));
    }
    // Hidden explicitly: a child merely never shown would appear with its parent.
    if (IsControl(kind) && parentWidget != nullptr && (style & kStyleHidden) == 0) w->show();
    else w->hide();
    return Window(std::move(slot));
}

// True for a handle that never had a window and for one whose widget is gone. When it is false
// slot_ is set, so the methods below may use slot_ after this test.
bool Window::IsEmpty() const {
    return WidgetOf(*this) == nullptr;
}

// Works on an empty handle too, as deleting null does nothing. Other handles on the same window,
// and those on its children, read as empty afterwards.
void Window::Destroy() {
    delete WidgetOf(*this);  // its children go with it; QPointer empties every slot
}

// Read from the slot without asking for the widget, so the kind can still be told after the window
// is destroyed; a handle with no slot gives kChild.
WindowKind Window::GetKind() const {
    return slot_ ? slot_->kind : WindowKind::kChild;
}

uint32_t Window::GetStyle() const {
    return IsEmpty() ? 0 : slot_->style;
}

// Replaces the whole style word: to add one bit, pass GetStyle() with the bit set, as a bit left
// out counts as off. Bits that are read only while the widget is made, such as kStyleVertical, are
// stored here but change nothing on screen.
void Window::SetStyle(uint32_t style) {
    QWidget* w = WidgetOf(*this);
    if (w == nullptr) return;
    slot_->style = style;
    ApplyStyle(w, slot_->kind, style);
    w->update();
}

// Null takes the handler away but leaves mouse tracking as it was.
void Window::SetHandler(WindowHandler* handler) {
    if (IsEmpty()) return;
    slot_->handler = handler;
    // A handler hears the pointer move with no button held too.
    if (QWidget* w = WidgetOf(*this); w != nullptr && handler != nullptr) w->setMouseTracking(true);
}

// The click code in Create reads the handler anew at each click, so a change counts from the next
// one. An empty function gives OK and Cancel back their own closing of the dialog.
void Window::SetClickHandler(std::function<void()> handler) {
    if (!IsEmpty()) slot_->click = std::move(handler);
}

void Window::Show(bool show) {
    if (QWidget* w = WidgetOf(*this)) w->setVisible(show);
}

// False as well while a parent is hidden, whatever Show was last told for this window; IsEnabled
// follows disabled parents in the same way.
bool Window::IsVisible() const {
    QWidget* w = WidgetOf(*this);
    return w != nullptr && w->isVisible();
}

// Qt gives a top window a title bar by default. CustomizeWindowHint switches that default off, and
// then only an explicit title hint brings the bar back, so a window made with kStyleNoTitle
// answers false.
bool Window::HasTitleBar() const {
    const QWidget* w = WidgetOf(*this);
    if (w == nullptr || !w->isWindow()) return false;
    const Qt::WindowFlags flags = w->windowFlags();
    return !flags.testFlag(Qt::CustomizeWindowHint) || flags.testFlag(Qt::WindowTitleHint);
}

void Window::Enable(bool enable) {
    if (QWidget* w = WidgetOf(*this)) w->setEnabled(enable);
}

bool Window::IsEnabled() const {
    QWidget* w = WidgetOf(*this);
    return w != nullptr && w->isEnabled();
}

// Parts whose flag is missing keep their present value, and a negative width or height counts as
// 0.
void Window::SetPosSize(int32_t x, int32_t y, int32_t width, int32_t height, uint16_t flags) {
    QWidget* w = WidgetOf(*this);
    if (w == nullptr) return;
    const QPoint pos = w->pos();
    const QSize size = w->size();
    // Only a position asked for moves the window: a move marks it placed,
    // and a dialog so marked is no longer centred over its owner as it
    // opens (boxes of every program would stack at the screen's corner).
    if ((flags & kPosSizePos) != 0) w->move((flags & kPosSizeX) ? x : pos.x(), (flags & kPosSizeY) ? y : pos.y());
    int shownHeight = (flags & kPosSizeHeight) ? std::max(0, height) : size.height();
    // A drop-down control decides its own height from the one asked for. It is asked even when the
    // height flag is missing, and then gets its present height.
    if (auto* drop = dynamic_cast<DropDownWidget*>(w)) shownHeight = drop->ClosedHeight(shownHeight);
    w->resize((flags & kPosSizeWidth) ? std::max(0, width) : size.width(), shownHeight);
}

Point Window::GetPos() const {
    QWidget* w = WidgetOf(*this);
    return w != nullptr ? Point{w->x(), w->y()} : Point{};
}

// Counts the frame and title bar of a decorated top window, which GetOutputSize leaves out; for a
// child window the two widths agree.
Size Window::GetSize() const {
    QWidget* w = WidgetOf(*this);
    return w != nullptr ? Size{w->frameGeometry().width(), w->frameGeometry().height()} : Size{};
}

// With a host area the height is what remains below its top edge: a window 300 high whose host
// starts at 24 gives 276.
Size Window::GetOutputSize() const {
    QWidget* w = WidgetOf(*this);
    // Below a menu bar: a hidden window hears of a resize only when shown,
    // so the inner area is measured from the window, not from its own size.
    if (w != nullptr && slot_->host != nullptr) return Size{w->width(), std::max(0, w->height() - slot_->host->y())};
    return w != nullptr ? Size{w->width(), w->height()} : Size{};
}

void Window::SetMinOutputSize(Size size) {
    if (QWidget* w = WidgetOf(*this)) w->setMinimumSize(std::max(0, size.width), std::max(0, size.height));
}

Size Window::GetMinOutputSize() const {
    QWidget* w = WidgetOf(*this);
    return w != nullptr ? Size{w->minimumWidth(), w->minimumHeight()} : Size{};
}

// The widget class decides what the text is: the content of an edit, the caption of a button or
// group box with its mnemonic translated, the title of a plain window. The bytes are taken as
// UTF-8.
void Window::SetText(std::string_view text) {
    QWidget* w = WidgetOf(*this);
    if (w == nullptr) return;
    const QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        edit->setText(s);
    } else if (auto* lines = qobject_cast<QPlainTextEdit*>(w)) {
        lines->setPlainText(s);
    } else if (auto* combo = qobject_cast<QComboBox*>(w); combo != nullptr && combo->isEditable()) {
        combo->setEditText(s);
    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        button->setText(ToQtLabel(text));
    } else if (auto* box = qobject_cast<QGroupBox*>(w)) {
        box->setTitle(ToQtLabel(text));
    } else if (auto* label = qobject_cast<QLabel*>(w)) {
        // A label's mnemonic has no control of its own to reach: it is shown
        // without its "~"; GetText gives the text as set.
        label->setText(WithoutMnemonic(s));
        // Keeps the text with its marks, since they cannot be recovered from what the label shows.
        label->setProperty(kLabelTextProperty, s);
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
    } else if (auto* lines = qobject_cast<QPlainTextEdit*>(w)) {
        s = lines->toPlainText();
    } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
        s = combo->currentText();
    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        return FromQtLabel(button->text());
    } else if (auto* box = qobject_cast<QGroupBox*>(w)) {
        return FromQtLabel(box->title());
    } else if (auto* label = qobject_cast<QLabel*>(w)) {
        const QVariant set = label->property(kLabelTextProperty);
        // The kept text counts only while it still matches what is shown. After SetText("~Name")
        // the label shows "Name" and "~Name" comes back; if other code has since put "Other" on
        // the label, "Other" does.
        s = set.isValid() && WithoutMnemonic(set.toString()) == label->text() ? set.toString() : label->text();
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

void Window::SetHelpId(uint32_t id) {
    if (!IsEmpty()) slot_->helpId = id;
}

uint32_t Window::GetHelpId() const {
    return IsEmpty() ? 0 : slot_->helpId;
}

void Window::SetFont(const Font& font) {
    if (QWidget* w = WidgetOf(*this)) w->setFont(ToQFont(font));
}

Font Window::GetFont() const {
    QWidget* w = WidgetOf(*this);
    // An empty window answers with the application's font, so the caller gets a usable one.
    return FromQFont(w != nullptr ? w->font() : QApplication::font());
}

void Window::SetHelpText(std::string_view text) {
    if (QWidget* w = WidgetOf(*this)) w->setToolTip(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

std::string Window::GetHelpText() const {
    QWidget* w = WidgetOf(*this);
    return w != nullptr ? w->toolTip().toStdString() : std::string();
}

// The colour is 0xRRGGBB: 0x336699 gives red 51, green 102 and blue 153. Automatic filling has to
// be switched on, because a plain child widget otherwise lets its parent's background show
// through.
void Window::SetBackground(Color color) {
    QWidget* w = WidgetOf(*this);
    if (w == nullptr) return;
    QPalette palette = w->palette();
    palette.setColor(QPalette::Window, QColor(static_cast<int>((color >> 16) & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                                              static_cast<int>(color & 0xFF)));
    w->setPalette(palette);
    w->setAutoFillBackground(true);
}

namespace {

struct PointerShape {
    uint16_t shape;
    Qt::CursorShape cursor;
};
// The order matters: the first row is the fallback for unknown shapes, and among rows with the
// same cursor the earlier one answers when GetPointer has no kept number, so kPointerMove stands
// for SizeAllCursor.
constexpr PointerShape kPointers[] = {
    {kPointerArrow, Qt::ArrowCursor},           {kPointerWait, Qt::WaitCursor},
    {kPointerCross, Qt::CrossCursor},           {kPointerText, Qt::IBeamCursor},
    {kPointerHand, Qt::PointingHandCursor},     {kPointerMove, Qt::SizeAllCursor},
    {kPointerMovePiece, Qt::SizeAllCursor},     {kPointerTopEdge, Qt::SizeVerCursor},
    {kPointerBottomEdge, Qt::SizeVerCursor},    {kPointerLeftEnd, Qt::SizeHorCursor},
    {kPointerRightEnd, Qt::SizeHorCursor},      {kPointerSplitter, Qt::SplitVCursor},
    {kPointerMonthTopEdge, Qt::SizeVerCursor},  {kPointerMonthBottomEdge, Qt::SizeVerCursor},
};
// Several shapes share a Qt cursor: the widget keeps the number it was given.
const char kPointerProperty[] = "twPointer";

}  // namespace

void Window::SetPointer(uint16_t shape) {
    QWidget* w = WidgetOf(*this);
    if (w == nullptr) return;
    const PointerShape* found = &kPointers[0];
    for (const PointerShape& p : kPointers) {
        if (p.shape == shape) found = &p;
    }
    w->setCursor(found->cursor);
    // Keeps the number of the row found rather than the one asked for, so GetPointer answers
    // kPointerArrow after an unknown shape.
    w->setProperty(kPointerProperty, QVariant::fromValue(static_cast<uint>(found->shape)));
}

uint16_t Window::GetPointer() const {
    QWidget* w = WidgetOf(*this);
    if (w == nullptr) return kPointerArrow;
    const QVariant kept = w->property(kPointerProperty);
    for (const PointerShape& p : kPointers) {
        // The kept number tells kPointerLeftEnd from kPointerRightEnd, which share a cursor. It
        // counts only while the widget still has the matching cursor; when other code has changed
        // that, no row fits and the arrow is returned.
        if (kept.isValid() ? kept.toUInt() == p.shape && w->cursor().shape() == p.cursor
                           : w->cursor().shape() == p.cursor) {
            return p.shape;
        }
    }
    return kPointerArrow;
}

void Window::SetImage(const Image& image) {
    QWidget* w = WidgetOf(*this);
    if (w == nullptr) return;
    const QPixmap pixmap = image.IsEmpty() ? QPixmap() : QPixmap::fromImage(image.GetData()->image);
    if (slot_->kind == WindowKind::kImageButton) {
        auto* button = static_cast<QPushButton*>(w);
        button->setIcon(QIcon(pixmap));
        // Without this Qt would draw the icon at the style's own icon size and shrink a larger
        // picture.
        button->setIconSize(pixmap.size());
    } else if (slot_->kind == WindowKind::kImageControl) {
        static_cast<QLabel*>(w)->setPixmap(pixmap);
    }
}

Image Window::GetImage() const {
    QWidget* w = WidgetOf(*this);
    if (w == nullptr) return Image();
    QImage shown;
    if (slot_->kind == WindowKind::kImageButton) {
        auto* button = static_cast<QPushButton*>(w);
        shown = button->icon().pixmap(button->iconSize()).toImage();
    } else if (slot_->kind == WindowKind::kImageControl) {
        shown = static_cast<QLabel*>(w)->pixmap().toImage();
    }
    if (shown.isNull()) return Image();
    // The pixels go into a new Image, so the result is separate from the one given to SetImage.
    // Other kinds than the two above leave shown null and give an empty image.
    Image copy(Size{shown.width(), shown.height()});
    copy.GetData()->image = std::move(shown);
    return copy;
}

Window Window::FindChild(std::string_view name) const {
    QWidget* w = WidgetOf(*this);
    // An empty name is refused, as it would hit children that were never named.
    if (w == nullptr || name.empty()) return Window();
    const QString wanted = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    // Searches at every depth. Widgets that a control makes for its own use may carry the same
    // name but have no bridge, so they are passed over.
    for (QWidget* child : w->findChildren<QWidget*>(wanted)) {
        if (WindowBridge::Find(child) != nullptr) return WindowOf(child);
    }
    return Window();
}

void Window::Invalidate() {
    if (QWidget* w = WidgetOf(*this)) {
        // The rectangle has inclusive corners: a window of 100 by 50 is logged as 0, 0, 99, 49.
        test::detail::LogInvalidation(*this, Rect{0, 0, w->width() - 1, w->height() - 1});
        w->update();
    }
}

void Window::Invalidate(const Rect& area) {
    QWidget* w = WidgetOf(*this);
    if (w != nullptr && !area.IsEmpty()) {
        test::detail::LogInvalidation(*this, area);
        w->update(area.left, area.top, area.GetWidth(), area.GetHeight());
    }
}

void Window::Update() {
    // Paints at once, where Invalidate only queues a paint that Qt merges with others. Calling it
    // from within painting would recurse.
    if (QWidget* w = WidgetOf(*this)) w->repaint();
}

void Window::Scroll(int32_t dx, int32_t dy) {
    if (QWidget* w = WidgetOf(*this)) {
        w->scroll(dx, dy);
        // The feedback layer stays where it is: the moved pixels carry it
        // along, so everything is painted again.
        if (!slot_->feedback.empty()) w->update();
    }
}

void Window::Scroll(int32_t dx, int32_t dy, const Rect& area) {
    QWidget* w = WidgetOf(*this);
    if (w == nullptr || area.IsEmpty()) return;
    const QRect moved(area.left, area.top, area.GetWidth(), area.GetHeight());
    // With an area given, Qt moves only the pixels and leaves child widgets in place; the scroll
    // without an area moves the children too.
    w->scroll(dx, dy, moved);
    // The feedback layer does not move with the pixels: paint the area again.
    if (!slot_->feedback.empty()) w->update(moved);
}

void Window::GrabFocus() {
    if (QWidget* w = WidgetOf(*this)) w->setFocus(Qt::OtherFocusReason);
}

void Window::Activate() {
    QWidget* w = WidgetOf(*this);
    // Only a top-level window can be raised and activated here; for a child the call does nothing,
    // and GrabFocus is the one to use.
    if (w == nullptr || !w->isWindow()) return;
    w->raise();
    w->activateWindow();
}

Window Window::GetFocused() {
    // The focus may sit in a widget that a control keeps inside itself, so the search climbs until
    // it meets one that is a window of the program.
    for (QWidget* w = QApplication::focusWidget(); w != nullptr; w = w->parentWidget()) {
        const Window found = WindowOf(w);
        if (!found.IsEmpty()) return found;
    }
    return Window();
}

bool Window::ContainsFocus() const {
    QWidget* self = WidgetOf(*this);
    QWidget* focused = QApplication::focusWidget();
    // isAncestorOf stops at the border of a top-level window, so focus in a dialog or popup opened
    // from here does not count; HasFocusedPopup covers the popup.
    return self != nullptr && focused != nullptr && (self == focused || self->isAncestorOf(focused));
}

bool Window::HasFocusedPopup() const {
    QWidget* self = WidgetOf(*this);
    QWidget* focused = QApplication::focusWidget();
    if (self == nullptr || focused == nullptr || focused->window()->windowType() != Qt::Popup) return false;
    // A popup is a top-level window of its own, so the link back to this window runs through the
    // popup's parent. Only that one step is followed: a popup opened from another popup is not
    // traced further.
    QWidget* owner = focused->window()->parentWidget();
    return owner != nullptr && (owner == self || self->isAncestorOf(owner));
}

bool Window::HasFocus() const {
    QWidget* w = WidgetOf(*this);
    return w != nullptr && w->hasFocus();
}

// Asks whether other lies within this window, not the reverse, and a window counts as its own
// descendant. A dialog owned by this window does not, since the test ends at top-level borders.
bool Window::IsDescendant(const Window& other) const {
    QWidget* w = WidgetOf(*this);
    QWidget* o = WidgetOf(other);
    return w != nullptr && o != nullptr && (w == o || w->isAncestorOf(o));
}

Window Window::GetParent() const {
    QWidget* w = WidgetOf(*this);
    if (w == nullptr) return Window();
    // Past the widgets a control keeps inside itself (a tab control's page area).
    for (QWidget* p = w->parentWidget(); p != nullptr; p = p->parentWidget()) {
        if (WindowBridge::Find(p) != nullptr) return WindowOf(p);
    }
    return Window();
}

namespace {

// The windows made on w: its own children, and those in a page area it keeps.
std::vector<QWidget*> ChildWindows(QWidget* w) {
    std::vector<QWidget*> windows;
    // Direct children of the host only, in the order of Qt's child list; widgets without a bridge
    // are a control's own parts and are left out.
    QWidget* host = ChildHost(w);
    for (QObject* child : host->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (widget != nullptr && WindowBridge::Find(widget) != nullptr) windows.push_back(widget);
    }
    return windows;
}

}  // namespace

// Capped because the result has 16 bits: 65536 children would otherwise read as 0.
uint16_t Window::GetChildCount() const {
    QWidget* w = WidgetOf(*this);
    return w != nullptr ? static_cast<uint16_t>(std::min<size_t>(ChildWindows(w).size(), 0xFFFF)) : 0;
}

// The list is built anew on each call, so an index holds only until a child is made or destroyed.
// To destroy all children, collect the handles first or keep taking index 0.
Window Window::GetChild(uint16_t index) const {
    QWidget* w = WidgetOf(*this);
    if (w == nullptr) return Window();
    const std::vector<QWidget*> windows = ChildWindows(w);
    return index < windows.size() ? WindowOf(windows[index]) : Window();
}

void Window::Click() {
    QWidget* w = WidgetOf(*this);
    // Goes through the button's own click, so the code connected in Create runs as for a user's
    // click, closing of the dialog included. A disabled button and a window that is no button
    // ignore it.
    if (auto* button = qobject_cast<QAbstractButton*>(w); button != nullptr && button->isEnabled()) button->click();
}

void Window::SetDropTarget(bool take) {
    if (QWidget* w = WidgetOf(*this)) w->setAcceptDrops(take);
}

bool Window::IsDropTarget() const {
    QWidget* w = WidgetOf(*this);
    return w != nullptr && w->acceptDrops();
}

// Handles are equal when they stand for the same widget. Two empty ones are equal too, so a handle
// on a destroyed window equals Window().
bool Window::operator==(const Window& other) const {
    return WidgetOf(*this) == WidgetOf(other);
}

}  // namespace gui
