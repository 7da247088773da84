/*
 * Implements the combo box on a Qt widget that lets a picked entry either replace the text or be
 * added to it. Opening the list runs the open handler and then saves the current text; a pick
 * combines that saved text with the entry, writes the result and runs the pick handler. The
 * ComboBox methods reach the widget through the window handle and do nothing, or return a default,
 * when the handle is no combo box. Changes to the list save and restore the edit text, so that
 * only picks and explicit text changes alter it.
 */
#include "platform/gui/combo_box.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>

#include <algorithm>
#include <functional>
#include <utility>

#include "platform/gui/drop_down_widget.h"
#include "platform/gui/window_slot.h"

namespace gui {

namespace {

QString ToQ(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Qt's editable combo replaces the text with a picked entry; this one can
// add it instead, so it keeps the text from before the list opened.
class ComboWidget : public DropDownWidget {
public:
    explicit ComboWidget(QWidget* parent) : DropDownWidget(parent) {
        setEditable(true);
        // Without this, Return in the edit field would add the typed text to the list.
        setInsertPolicy(QComboBox::NoInsert);
        connect(this, &QComboBox::activated, this, [this](int index) { Pick(index); });
    }

    void showPopup() override {
        // The handler may fill the list it is about to show.
        if (onOpen) {
            const std::function<void()> handler = onOpen;
            // The handler may destroy the combo; the pointer then becomes null and no member may
            // be touched afterwards.
            QPointer<ComboWidget> self(this);
            handler();
            if (self == nullptr) return;
        }
        // Read after the handler, so text it has set counts as the text before the pick.
        kept = currentText();
        DropDownWidget::showPopup();
    }

    // kept holds the text before the pick.
    void Pick(int index) {
        // The index can be -1 or out of date, and itemText would then give an empty text.
        if (index < 0 || index >= count()) return;
        const QString entry = itemText(index);
        QString text = entry;
        if (multiEntry) {
            const QStringList parts = kept.split(separator, Qt::SkipEmptyParts);
            // With kept "A,B", picking "C" gives "A,B,C", picking "B" leaves "A,B", and an empty
            // kept gives just "C". Whole parts are compared, so "AB" does not count as containing
            // "B".
            text = parts.contains(entry) ? kept : kept.isEmpty() ? entry : kept + separator + entry;
        }
        // Needed even when nothing is added, because Qt has already put the bare entry into the
        // field.
        setEditText(text);
        // Lets a further pick build on this one.
        kept = text;
        if (onPick) {
            const std::function<void()> handler = onPick;
            handler();
        }
    }

    bool multiEntry = false;
    QChar separator = u',';
    QString kept;
    std::function<void()> onOpen;
    std::function<void()> onPick;
    std::function<void()> onReturn;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
        // Focus may be on the combo itself or on its line edit; either counts.
        const bool focused = hasFocus() || (lineEdit() != nullptr && lineEdit()->hasFocus());
        if (isReturn && event->modifiers() == Qt::NoModifier && focused && onReturn) {
            const std::function<void()> handler = onReturn;
            QPointer<ComboWidget> self(this);
            handler();
            if (self == nullptr) return;
        }
        DropDownWidget::keyPressEvent(event);
    }
};

// The cast holds only while each kComboBox window has a ComboWidget, the class MakeComboWidget
// creates.
ComboWidget* ComboOf(const Window& window) {
    return window.GetKind() == WindowKind::kComboBox ? static_cast<ComboWidget*>(WidgetOf(window)) : nullptr;
}

}  // namespace

QWidget* MakeComboWidget(QWidget* parent) {
    return new ComboWidget(parent);
}

ComboBox ComboBox::Create(const Window& parent, uint32_t style) {
    return From(Window::Create(WindowKind::kComboBox, parent, style));
}

ComboBox ComboBox::From(const Window& window) {
    return ComboOf(window) != nullptr ? ComboBox(window) : ComboBox();
}

uint16_t ComboBox::InsertEntry(std::string_view text, uint16_t pos) {
    ComboWidget* combo = ComboOf(*this);
    if (combo == nullptr || combo->count() >= kListMaxEntries) return kListNone;
    // Positions past the end append: with 3 entries, pos 10 becomes 3.
    const int at = std::min<int>(pos, combo->count());
    const QString kept = combo->currentText();
    // Blocks the combo's signals until return, so neither the list change nor the restored text is
    // reported as an edit.
    const QSignalBlocker quiet(combo);
    combo->insertItem(at, ToQ(text));
    combo->setEditText(kept);  // an entry is no choice
    return static_cast<uint16_t>(at);
}

void ComboBox::RemoveEntry(uint16_t pos) {
    ComboWidget* combo = ComboOf(*this);
    if (combo == nullptr || pos >= combo->count()) return;
    // Qt changes the edit text when the current entry goes away, so it is saved first.
    const QString kept = combo->currentText();
    const QSignalBlocker quiet(combo);
    combo->removeItem(pos);
    combo->setEditText(kept);
}

void ComboBox::Clear() {
    ComboWidget* combo = ComboOf(*this);
    if (combo == nullptr) return;
    // QComboBox::clear empties the edit field too; the typed text has to outlive the entries.
    const QString kept = combo->currentText();
    const QSignalBlocker quiet(combo);
    combo->clear();
    combo->setEditText(kept);
}

uint16_t ComboBox::GetEntryCount() const {
    const ComboWidget* combo = ComboOf(*this);
    return combo != nullptr ? static_cast<uint16_t>(combo->count()) : 0;
}

std::string ComboBox::GetEntry(uint16_t pos) const {
    const ComboWidget* combo = ComboOf(*this);
    return combo != nullptr && pos < combo->count() ? combo->itemText(pos).toStdString() : std::string();
}

// The match is case-sensitive, and among equal entries the lowest position wins.
uint16_t ComboBox::GetEntryPos(std::string_view text) const {
    const ComboWidget* combo = ComboOf(*this);
    const int at = combo != nullptr ? combo->findText(ToQ(text), Qt::MatchExactly) : -1;
    return at < 0 ? kListNone : static_cast<uint16_t>(at);
}

void ComboBox::SetMultiEntry(bool on) {
    if (ComboWidget* combo = ComboOf(*this)) combo->multiEntry = on;
}

bool ComboBox::IsMultiEntry() const {
    const ComboWidget* combo = ComboOf(*this);
    return combo != nullptr && combo->multiEntry;
}

void ComboBox::SetSeparator(char separator) {
    if (ComboWidget* combo = ComboOf(*this)) combo->separator = QChar::fromLatin1(separator);
}

char ComboBox::GetSeparator() const {
    const ComboWidget* combo = ComboOf(*this);
    return combo != nullptr ? combo->separator.toLatin1() : ',';
}

void ComboBox::SetDropDownHeight(int32_t height) {
    if (ComboWidget* combo = ComboOf(*this)) combo->SetOpenHeight(height);
}

int32_t ComboBox::GetDropDownHeight() const {
    const ComboWidget* combo = ComboOf(*this);
    return combo != nullptr ? combo->openHeight : 0;
}

bool ComboBox::PickEntry(uint16_t pos) {
    ComboWidget* combo = ComboOf(*this);
    if (combo == nullptr || !combo->isEnabled() || pos >= combo->count()) return false;
    // showPopup normally saves this; here the list never opened, so Pick would otherwise combine
    // the entry with an old text.
    combo->kept = combo->currentText();
    combo->Pick(pos);
    return true;
}

void ComboBox::SetOpenHandler(std::function<void()> handler) {
    if (ComboWidget* combo = ComboOf(*this)) combo->onOpen = std::move(handler);
}

void ComboBox::SetPickHandler(std::function<void()> handler) {
    if (ComboWidget* combo = ComboOf(*this)) combo->onPick = std::move(handler);
}

void ComboBox::SetReturnHandler(std::function<void()> handler) {
    if (ComboWidget* combo = ComboOf(*this)) combo->onReturn = std::move(handler);
}

namespace test {

bool OpenDropDown(const Window& combo) {
    ComboWidget* widget = ComboOf(combo);
    if (widget == nullptr || !widget->isEnabled()) return false;
    // showPopup runs the open handler, which may destroy the widget; the result is true even then.
    QPointer<ComboWidget> self(widget);
    widget->showPopup();
    if (self != nullptr) widget->hidePopup();
    return true;
}

}  // namespace test

}  // namespace gui
