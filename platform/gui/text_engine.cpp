/*
 * Keeps plain text in a QTextDocument, measures it against a paper width and reports changes
 * through one handler. Edits reach Tell by the document's contentsChanged signal, while paper and
 * font changes call it directly. Tell compares the new total height with the last one told, so the
 * handler learns of growth or shrinkage along with its cause. Without layout allowed, text is
 * still kept but heights read 0.
 */
#include "platform/gui/text_engine.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetrics>
#include <QTextBlock>
#include <QTextLayout>

#include <cmath>
#include <utility>

#include "platform/gui/application.h"
#include "platform/gui/text_document.h"
#include "platform/gui/window_slot.h"

namespace gui {

int32_t TextEngine::Impl::Height() const {
    if (!canLayOut) return 0;
    // Asking for the size makes Qt finish the layout; a fraction rounds up, so 30.2 gives 31.
    return static_cast<int32_t>(std::ceil(document.size().height()));
}

void TextEngine::Impl::Tell(uint16_t flags) {
    const int32_t now = Height();
    if (now != height) flags |= kTextHeightChanged;
    height = now;
    if (flags != 0 && notify) {
        // A copy is called, since the handler may replace notify while it runs.
        const std::function<void(uint16_t)> handler = notify;
        handler(flags);
    }
}

TextEngine::TextEngine() {
    impl_ = std::make_unique<Impl>();
    impl_->canLayOut = Application::CheckGuiThread("a text engine");
    impl_->document.setDocumentMargin(0);
    impl_->document.setUndoRedoEnabled(false);
    impl_->document.setTextWidth(-1);
    // Taken before the signal is connected, so an empty document's own line height is not told as
    // a change.
    impl_->height = impl_->Height();
    // Edits through the view's cursor arrive here too.
    QObject::connect(&impl_->document, &QTextDocument::contentsChanged, [impl = impl_.get()] { impl->Tell(kTextChanged); });
}

TextEngine::~TextEngine() {
    QObject::disconnect(&impl_->document, nullptr, nullptr, nullptr);  // nothing is told while it goes
}

void TextEngine::SetText(std::string_view text) {
    QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    impl_->document.setPlainText(s);
    // A fresh cursor drops the old selection and starts at position 0.
    impl_->cursor = QTextCursor(&impl_->document);
}

std::string TextEngine::GetText() const {
    // Paragraph by paragraph: toPlainText would also turn no-break spaces into spaces.
    QString text;
    // Line ends come back as "\n" alone: "a\r\nb" set is "a\nb" read.
    for (QTextBlock block = impl_->document.begin(); block.isValid(); block = block.next()) {
        if (block != impl_->document.begin()) text += u'\n';
        text += block.text();
    }
    return text.toStdString();
}

uint32_t TextEngine::GetParagraphCount() const {
    return static_cast<uint32_t>(impl_->document.blockCount());
}

void TextEngine::SetPaperSize(Size size) {
    if (size == impl_->paper) return;
    // True for a narrower paper too; height alone never rewraps the lines.
    const bool wider = size.width != impl_->paper.width;
    impl_->paper = size;
    // -1 means no wrapping.
    if (wider) impl_->document.setTextWidth(size.width > 0 ? size.width : -1);
    impl_->Tell(kTextPaperChanged);
}

Size TextEngine::GetPaperSize() const {
    return impl_->paper;
}

void TextEngine::SetDefaultFont(const Font& font) {
    impl_->document.setDefaultFont(ToQFont(font));
    // With no flag of its own, this is told only if the height moved.
    impl_->Tell(0);
}

Font TextEngine::GetDefaultFont() const {
    return FromQFont(impl_->document.defaultFont());
}

int32_t TextEngine::GetTotalHeight() const {
    return impl_->Height();
}

int32_t TextEngine::GetLineHeight(uint32_t paragraph, uint32_t line) const {
    if (!impl_->canLayOut) return 0;
    impl_->Height();  // lays the text out
    const QTextBlock block = impl_->document.findBlockByNumber(static_cast<int>(paragraph));
    const QTextLayout* layout = block.isValid() ? block.layout() : nullptr;
    if (layout != nullptr && line < static_cast<uint32_t>(layout->lineCount())) {
        return static_cast<int32_t>(std::ceil(layout->lineAt(static_cast<int>(line)).height()));
    }
    // A paragraph or line out of range gets the default font's height.
    return QFontMetrics(impl_->document.defaultFont()).height();
}

size_t TextEngine::GetKeptLayoutCount() const {
    return impl_->layouts.GetCount();
}

void TextEngine::SetNotifyHandler(std::function<void(uint16_t flags)> handler) {
    impl_->notify = std::move(handler);
}

}  // namespace gui
