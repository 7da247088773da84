#include "platform/gui/file_dialog.h"

#include <QFileDialog>

#include "platform/gui/application.h"
#include "platform/gui/test_hooks.h"
#include "platform/gui/window_slot.h"

namespace gui {

FileDialog::FileDialog(const Window& parent, uint32_t style) : parent_(parent), style_(style) {}

bool FileDialog::Execute() {
    path_.clear();
    if (test::IsEnabled()) {
        path_ = test::detail::TakeFileDialogAnswer(style_, filter_, title_);
        return !path_.empty();
    }
    if (!Application::CheckGuiThread("a file dialog")) return false;
    const QString filter = QString::fromStdString(filter_);
    QString chosen;
    {
        const BusyScope busy;
        const GlobalLockRelease letGo;  // the dialog's loop takes it per event
        const QString title = QString::fromStdString(title_);
        const bool open = (style_ & kFileDialogOpen) != 0 && (style_ & kFileDialogSave) == 0;
        chosen = open ? QFileDialog::getOpenFileName(WidgetOf(parent_), title, QString(), filter)
                      : QFileDialog::getSaveFileName(WidgetOf(parent_), title, QString(), filter);
    }
    path_ = chosen.toStdString();
    return !path_.empty();
}

}  // namespace gui
